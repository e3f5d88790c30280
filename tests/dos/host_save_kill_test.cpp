// A save on a host directory killed (SIGKILL) at a random host call, a
// hundred times for each way a save goes: the file is found under its name
// with the old or the new text (a write in place: or its old text is in the
// private copy), and the next save in the directory leaves no temporary.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <random>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "dos_fixture.h"
#include "host_call_faults.h"

namespace kalventor::testing {
namespace {

const std::string oldText = "FILES=30\r\nBUFFERS=20\r\n";
constexpr int newLines = 700;  // several buffer flushes, and two blocks of a write in place

std::string newLine(int index) { return std::string(100, static_cast<char>('A' + index % 26)); }

std::string newText() {
    std::string text;
    for (int i = 0; i < newLines; ++i) text += newLine(i) + "\r\n";
    return text;
}

enum class Way { unnamedTemporary, namedTemporary, inPlace };

const char* nameOf(Way way) {
    switch (way) {
    case Way::unnamedTemporary: return "an unnamed temporary";
    case Way::namedTemporary: return "a named temporary";
    case Way::inPlace: return "in place";
    }
    return "?";
}

bool isTemporary(const std::string& name) { return name.starts_with(".KALVENTOR-"); }

struct HostSaveKills : DosFixture {
    TempDir state;

    DosSettings killSettings() const {
        DosSettings s = settings();
        s.stateDirectory = state / "kalventor";
        return s;
    }
    // CONFIG.SYS with its old text, 0640; for a write in place a second name.
    void freshDrive(Way way) const {
        for (const auto& name : entriesOf(drive.path())) std::filesystem::remove_all(drive / name);
        writeFile(drive / "CONFIG.SYS", oldText);
        ::chmod((drive / "CONFIG.SYS").c_str(), 0640);
        if (way == Way::inPlace) std::filesystem::create_hard_link(drive / "CONFIG.SYS", drive / "CONFIG.LNK");
    }
    // The host calls a save makes, the unnamed temporary refused where the
    // way needs a named one.
    static void prepare(HostCallFaults& faults, Way way) {
        if (way != Way::namedTemporary) return;
        auto real = faults.calls.openat;
        faults.calls.openat = [real](int directory, const char* path, int flags, mode_t mode) {
            if ((flags & O_TMPFILE) == O_TMPFILE) {
                errno = EOPNOTSUPP;
                return -1;
            }
            return real(directory, path, flags, mode);
        };
    }
    void save(FileServices& files) const {
        files.openForWriting("CONFIG.SYS");
        for (int i = 0; i < newLines; ++i) files.writeLine(newLine(i));
        files.close();
    }
    // How many host calls a whole save makes.
    int callsOfASave(Way way) {
        freshDrive(way);
        HostCallFaults faults;
        prepare(faults, way);
        FileServices files(killSettings(), output, faults.calls);
        faults.passAll();
        save(files);
        int total = 0;
        for (const auto& [name, count] : faults.counts) total += count;
        return total;
    }
    // A child saves and is killed just before its `killAt`th host call;
    // returns the name of that call ("" if the save ended first).
    std::string saveKilledAt(Way way, int killAt) {
        int report[2];
        if (::pipe(report) != 0) return "<no pipe>";
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(report[0]);
            HostCallFaults faults;
            prepare(faults, way);
            FileServices files(killSettings(), output, faults.calls);
            int made = 0;
            faults.before = [&](std::string_view call) {
                if (++made == killAt) {
                    (void)!::write(report[1], call.data(), call.size());
                    ::raise(SIGKILL);
                }
                return 0;
            };
            try {
                save(files);
            } catch (...) {
            }
            ::_exit(0);
        }
        ::close(report[1]);
        std::string call;
        char buffer[64];
        for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;) call.append(buffer, static_cast<std::size_t>(got));
        ::close(report[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "killed at " << killAt;
        return call;
    }
    std::set<std::string> oldTextCopies() const {
        std::set<std::string> texts;
        if (!std::filesystem::exists(state / "kalventor")) return texts;
        for (const auto& entry : std::filesystem::directory_iterator(state / "kalventor")) texts.insert(readFile(entry.path()));
        return texts;
    }
};

TEST_F(HostSaveKills, AKilledSaveLeavesTheOldOrTheNewTextAndTheNextSaveLeavesNoTemporary) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (const Way way : {Way::unnamedTemporary, Way::namedTemporary, Way::inPlace}) {
        SCOPED_TRACE(nameOf(way));
        const int total = callsOfASave(way);
        std::uniform_int_distribution<int> step(1, total);
        int oldKept = 0, newKept = 0, rescuedByCopy = 0, temporariesLeft = 0;
        for (int kill = 0; kill < 100; ++kill) {
            freshDrive(way);
            std::filesystem::remove_all(state / "kalventor");
            const int killAt = step(random);
            const std::string call = saveKilledAt(way, killAt);
            SCOPED_TRACE("killed before call " + std::to_string(killAt) + " of " + std::to_string(total) + ", " + call);

            const std::string text = readFile(drive / "CONFIG.SYS");
            if (text == oldText) {
                ++oldKept;
            } else if (text == newText()) {
                ++newKept;
            } else {
                ASSERT_EQ(way, Way::inPlace) << "a mixed text: " << text.size() << " bytes";
                ASSERT_TRUE(oldTextCopies().contains(oldText)) << "a mixed text and no copy of the old one";
                ++rescuedByCopy;
            }
            struct stat status {};
            ASSERT_EQ(::stat((drive / "CONFIG.SYS").c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & 07777, 0640u);
            for (const auto& name : entriesOf(drive.path())) {
                if (!isTemporary(name)) continue;
                ++temporariesLeft;
                // Private until it takes the file's place: only the rename
                // itself comes after its mode is given.
                if (call != "renameat") {
                    ASSERT_EQ(::stat((drive / name).c_str(), &status), 0);
                    EXPECT_EQ(status.st_mode & 07777, 0600u) << name;
                }
            }

            // The next start: a save of another file in that directory.
            {
                FileServices next(killSettings(), output);
                next.openForWriting("OTHER.TXT");
                next.writeLine("NEXT");
                next.close();
            }
            std::set<std::string> expected{"CONFIG.SYS", "OTHER.TXT"};
            if (way == Way::inPlace) expected.insert("CONFIG.LNK");
            EXPECT_EQ(entriesOf(drive.path()), expected) << "no temporary left";
        }
        std::cout << nameOf(way) << ": " << total << " host calls a save; 100 kills: " << oldKept << " old text, "
                  << newKept << " new text, " << rescuedByCopy << " mixed with the old text in the private copy; "
                  << temporariesLeft << " temporaries left by the kills, all removed by the next save\n";
    }
}

// The removal takes only what no process holds: a save still writing keeps
// its temporary while another save goes on in the same directory.
TEST_F(HostSaveKills, ATemporaryASaveStillHoldsIsLeftToIt) {
    freshDrive(Way::namedTemporary);
    HostCallFaults faults;
    prepare(faults, Way::namedTemporary);
    FileServices writing(killSettings(), output, faults.calls);
    writing.openForWriting("CONFIG.SYS");
    writing.writeLine("NEW");
    {
        FileServices other(killSettings(), output);
        other.openForWriting("OTHER.TXT");
        other.writeLine("OTHER");
        other.close();
    }
    writing.close();
    EXPECT_EQ(readFile(drive / "CONFIG.SYS"), "NEW\r\n");
    EXPECT_EQ(entriesOf(drive.path()), (std::set<std::string>{"CONFIG.SYS", "OTHER.TXT"}));
}

}  // namespace
}  // namespace kalventor::testing
