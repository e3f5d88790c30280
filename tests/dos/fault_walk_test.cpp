#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "../image/image_fixture.h"
#include "dos_fixture.h"
#include "host_call_faults.h"
#include "platform/dos/copy_command.h"

// Every host call of the file services, made to fail at each time it is made
// during the operations whose failure could cost the user a file: after
// each, the old file is whole, nothing is left behind that the services did
// not report, and the services go on working.
namespace kalventor::testing {
namespace {

const std::string oldText = "FILES=30\r\nBUFFERS=20\r\n";
const std::string oldBackup = "FILES=10\r\n";
const std::string doomedText = "DELETE ME\r\n";
constexpr int documentLines = 120;  // several buffer flushes of the writer

std::string documentText() {
    std::string text;
    for (int i = 0; i < documentLines; ++i) text += std::string(300, static_cast<char>('A' + i % 26)) + "\r\n";
    return text;
}

// The errno a refused call most plausibly gets.
int errorFor(const std::string& call) {
    static const std::set<std::string> full{"write", "copy_file_range", "fsetxattr", "linkat"};
    static const std::set<std::string> refused{"open",    "openat",    "openat2", "unlinkat", "unlink",
                                               "renameat", "renameat2", "fchmod",  "fchown",   "lock"};
    if (full.contains(call)) return ENOSPC;
    if (refused.contains(call)) return EACCES;
    return EIO;
}

struct FaultWalk : ::testing::Test {
    TempDir drive;
    TestImage image{ImageKind::floppy};
    RecordingOutput output;
    HostCallFaults faults;

    DosSettings settings() const {
        DosSettings s;
        s.drives['C'] = drive.path();
        s.images['D'] = image.setting;
        s.searchPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        return s;
    }

    void freshDrive() const {
        for (const auto& name : entriesOf(drive.path())) std::filesystem::remove_all(drive / name);
        writeFile(drive / "CONFIG.SYS", oldText);
        // An extended attribute, so that a save reads and gives them.
        const std::string note = "kept";
        EXPECT_EQ(::setxattr((drive / "CONFIG.SYS").c_str(), "user.note", note.data(), note.size(), 0), 0);
        writeFile(drive / "CONFIG.BAK", oldBackup);
        writeFile(drive / "OLD.TXT", doomedText);
    }
    void freshImage() const {
        for (const auto& name : image.names()) must({"mdel", "-i", image.volumeArgument(), "::/" + name});
        image.put("::/CONFIG.SYS", oldText);
    }
};

// One operation: its run reports whether it succeeded; its check looks at
// what it left, given whether it reported success.
struct Operation {
    std::string name;
    bool onImage;
    std::function<bool(FaultWalk&, FileServices&)> run;
    std::function<void(FaultWalk&, FileServices&, bool succeeded)> check;
};

bool succeeds(const std::function<void()>& call) {
    try {
        call();
        return true;
    } catch (const DosError&) {
        return false;
    }
}

void save(FileServices& files, const std::string& name) {
    files.openForWriting(name);
    for (int i = 0; i < documentLines; ++i) files.writeLine(std::string(300, static_cast<char>('A' + i % 26)));
    files.close();
}

// The drive holds the three files, the one a successful delete took gone,
// and besides them only what the services reported left behind.
void expectDriveEntries(const FaultWalk& walk, const FileServices& files, bool doomedGone) {
    std::set<std::string> expected{"CONFIG.SYS", "CONFIG.BAK"};
    if (!doomedGone) expected.insert("OLD.TXT");
    if (!files.leftBehind().empty()) expected.insert(files.leftBehind());
    EXPECT_EQ(entriesOf(walk.drive.path()), expected) << "nothing unreported is left behind";
}

const std::vector<Operation> operations{
    {"load", false,
     [](FaultWalk&, FileServices& files) {
         std::string text;
         const bool done = succeeds([&] {
             files.openForReading("C:\\CONFIG.SYS");
             while (!files.atEndOfFile()) text += files.readLine() + "\r\n";
             files.close();
         });
         // A load that reports success has the whole text.
         EXPECT_TRUE(!done || text == oldText) << text;
         if (!done) files.abandonOpenFile();
         return done;
     },
     [](FaultWalk& walk, FileServices& files, bool) {
         EXPECT_EQ(readFile(walk.drive / "CONFIG.SYS"), oldText);
         expectDriveEntries(walk, files, false);
     }},
    {"save", false,
     [](FaultWalk&, FileServices& files) {
         const bool done = succeeds([&] { save(files, "C:\\CONFIG.SYS"); });
         if (!done) files.abandonOpenFile();
         return done;
     },
     [](FaultWalk& walk, FileServices& files, bool succeeded) {
         EXPECT_EQ(readFile(walk.drive / "CONFIG.SYS"), succeeded ? documentText() : oldText);
         expectDriveEntries(walk, files, false);
     }},
    {"backup COPY", false,
     [](FaultWalk& walk, FileServices&) {
         std::string said;
         return dos::interpretCommandLine("COPY C:\\CONFIG.SYS C:\\CONFIG.BAK", walk.settings(), said, {},
                                          walk.faults.calls) == 0;
     },
     [](FaultWalk& walk, FileServices& files, bool succeeded) {
         EXPECT_EQ(readFile(walk.drive / "CONFIG.SYS"), oldText);
         EXPECT_EQ(readFile(walk.drive / "CONFIG.BAK"), succeeded ? oldText : oldBackup);
         expectDriveEntries(walk, files, false);
     }},
    {"Delete", false,
     [](FaultWalk&, FileServices& files) { return succeeds([&] { files.deleteFile("C:\\OLD.TXT"); }); },
     [](FaultWalk& walk, FileServices& files, bool succeeded) {
         EXPECT_EQ(readFile(walk.drive / "CONFIG.SYS"), oldText);
         if (!succeeded) {
             EXPECT_EQ(readFile(walk.drive / "OLD.TXT"), doomedText);
         }
         expectDriveEntries(walk, files, succeeded);
     }},
    {"image save", true,
     [](FaultWalk&, FileServices& files) {
         const bool done = succeeds([&] { save(files, "D:\\CONFIG.SYS"); });
         if (!done) files.abandonOpenFile();
         return done;
     },
     [](FaultWalk& walk, FileServices& files, bool succeeded) {
         EXPECT_EQ(walk.image.get("::/CONFIG.SYS"), succeeded ? documentText() : oldText);
         std::vector<std::string> expected{"CONFIG.SYS"};
         // The old text under a temporary name is there only when reported.
         if (!files.leftBehind().empty()) expected.push_back(files.leftBehind());
         EXPECT_EQ(walk.image.names(), expected) << "nothing unreported is left behind";
         EXPECT_EQ(walk.image.check(), "");
     }},
};

TEST_F(FaultWalk, EveryHostCallFailingAtEveryTimeLeavesTheFilesWholeAndTheServicesWorking) {
    int points = 0;
    for (const auto& operation : operations) {
        // How often the operation makes each call when nothing fails.
        operation.onImage ? freshImage() : freshDrive();
        std::map<std::string, int> made;
        {
            FileServices files(settings(), output, faults.calls);
            faults.passAll();
            ASSERT_TRUE(operation.run(*this, files)) << operation.name;
            for (const auto& [call, times] : faults.counts) made[call] = times;
        }
        int covered = 0;
        for (const auto& [call, times] : made) {
            for (int nth = 1; nth <= times; ++nth) {
                SCOPED_TRACE(operation.name + ": " + call + " #" + std::to_string(nth) + " fails with " +
                             std::strerror(errorFor(call)));
                operation.onImage ? freshImage() : freshDrive();
                FileServices files(settings(), output, faults.calls);
                faults.failAt(call, nth, errorFor(call));
                const bool succeeded = operation.run(*this, files);
                faults.passAll();
                operation.check(*this, files, succeeded);
                // The services go on: the same operation, with nothing
                // failing, succeeds on the same services.
                if (operation.onImage) {
                    for (const auto& name : image.names())
                        if (name != "CONFIG.SYS") must({"mdel", "-i", image.volumeArgument(), "::/" + name});
                } else {
                    freshDrive();
                }
                EXPECT_TRUE(operation.run(*this, files)) << "the next " << operation.name << " succeeds";
                ++covered;
            }
        }
        std::cout << "fault walk: " << operation.name << ": " << covered << " failure points over " << made.size()
                  << " calls\n";
        points += covered;
    }
    std::cout << "fault walk: " << points << " distinct failure points in all\n";
    RecordProperty("failurePoints", points);
    EXPECT_GT(points, 0);
}

}  // namespace
}  // namespace kalventor::testing
