// A file written in place (here: one with a second name) keeps its old text
// in the user's private state directory until the new one is on disk.
#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dos_fixture.h"
#include "host_call_faults.h"

namespace kalventor::testing {
namespace {

const std::string oldText = "FILES=30\r\nBUFFERS=20\r\n";
constexpr int newLines = 1000;  // more than one block of the copy into the file

std::string newText() {
    std::string text;
    for (int i = 0; i < newLines; ++i) text += std::string(100, static_cast<char>('A' + i % 26)) + "\r\n";
    return text;
}

struct InPlaceSave : DosFixture {
    TempDir home;
    HostCallFaults faults;
    std::filesystem::path stateDirectory = home / "state" / "kalventor";

    void SetUp() override {
        writeFile(drive / "CONFIG.SYS", oldText);
        std::filesystem::create_hard_link(drive / "CONFIG.SYS", drive / "CONFIG.LNK");
    }
    // The code the save ends with, and the notices it left.
    int save(std::vector<std::string>& notices) {
        DosSettings s = settings();
        s.stateDirectory = stateDirectory;
        FileServices files(s, output, faults.calls);
        const int code = codeOf([&] {
            files.openForWriting("CONFIG.SYS");
            for (int i = 0; i < newLines; ++i) files.writeLine(std::string(100, static_cast<char>('A' + i % 26)));
            files.close();
        });
        notices = files.takeNotices();
        return code;
    }
    std::vector<std::filesystem::path> copies() const {
        std::vector<std::filesystem::path> found;
        if (std::filesystem::exists(stateDirectory))
            for (const auto& entry : std::filesystem::directory_iterator(stateDirectory)) found.push_back(entry.path());
        return found;
    }
};

unsigned modeOf(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

TEST_F(InPlaceSave, EveryNameGetsTheNewTextAndTheCopyGoesOnceItIsOnDisk) {
    std::vector<std::string> notices;
    EXPECT_EQ(save(notices), 0);
    EXPECT_EQ(readFile(drive / "CONFIG.SYS"), newText());
    EXPECT_EQ(readFile(drive / "CONFIG.LNK"), newText());
    EXPECT_TRUE(copies().empty());
    EXPECT_TRUE(notices.empty());
    // The missing directories were made, closed to others.
    EXPECT_EQ(modeOf(stateDirectory), 0700u);
    EXPECT_EQ(modeOf(stateDirectory.parent_path()), 0700u);
}

// Once the new text has begun to go into the file, a failure leaves the old
// text in the private copy, and a notice says where; before that, the file
// is untouched and nothing is left.
TEST_F(InPlaceSave, AFailurePartWayLeavesTheCopyAndSaysWhere) {
    struct Case {
        const char* call;
        int nth;
        int error;
        int code;
        bool copyLeft;
    };
    const std::vector<Case> cases = {
        {"fsync", 1, EIO, 57, false},         // the copy itself
        {"write", 1, ENOSPC, 61, false},      // the new text, before the file is touched
        {"pwrite", 2, ENOSPC, 61, true},      // the second block of the new text
        {"ftruncate", 1, EIO, 57, true},
        {"fsync", 3, EIO, 57, true},          // the file written in place
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.call) + " #" + std::to_string(c.nth));
        writeFile(drive / "CONFIG.SYS", oldText);
        std::filesystem::remove_all(home / "state");
        faults.failAt(c.call, c.nth, c.error);
        std::vector<std::string> notices;
        EXPECT_EQ(save(notices), c.code);
        const auto left = copies();
        if (!c.copyLeft) {
            EXPECT_EQ(readFile(drive / "CONFIG.SYS"), oldText);
            EXPECT_TRUE(left.empty());
            EXPECT_TRUE(notices.empty());
            continue;
        }
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(readFile(left[0]), oldText);
        EXPECT_EQ(modeOf(left[0]), 0600u);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_NE(notices[0].find(left[0].string()), std::string::npos) << notices[0];
        EXPECT_NE(notices[0].find((drive / "CONFIG.SYS").string()), std::string::npos) << notices[0];
    }
}

// Every host call failing at each time a write in place makes it: the save
// either succeeds with the new text under both names, or fails leaving the
// old text, in the file or (reported) in the copy; never a temporary in the
// drive, and the next save works.
TEST_F(InPlaceSave, EveryHostCallFailingAtEveryTimeLosesNoText) {
    std::map<std::string, int> made;
    std::vector<std::string> notices;
    faults.passAll();
    ASSERT_EQ(save(notices), 0);
    for (const auto& [call, times] : faults.counts) made[call] = times;
    int points = 0;
    for (const auto& [call, times] : made) {
        for (int nth = 1; nth <= times; ++nth, ++points) {
            SCOPED_TRACE(call + " #" + std::to_string(nth));
            writeFile(drive / "CONFIG.SYS", oldText);
            std::filesystem::remove_all(home / "state");
            faults.failAt(call, nth, call == "write" || call == "pwrite" ? ENOSPC : EIO);
            const int code = save(notices);
            faults.passAll();
            const auto left = copies();
            if (code == 0) {
                EXPECT_EQ(readFile(drive / "CONFIG.LNK"), newText());
                // A copy that cannot be removed stays, private, harming no one.
                if (call != "unlink") {
                    EXPECT_TRUE(left.empty());
                }
            } else if (readFile(drive / "CONFIG.SYS") != oldText) {
                ASSERT_EQ(left.size(), 1u) << "the file is cut and its old text is nowhere";
                EXPECT_EQ(readFile(left[0]), oldText);
                ASSERT_EQ(notices.size(), 1u);
                EXPECT_NE(notices[0].find(left[0].string()), std::string::npos);
            }
            EXPECT_EQ(entriesOf(drive.path()), (std::set<std::string>{"CONFIG.LNK", "CONFIG.SYS"}));
            EXPECT_EQ(save(notices), 0) << "the next save";
            EXPECT_EQ(readFile(drive / "CONFIG.SYS"), newText());
        }
    }
    std::cout << points << " failure points\n";
}

// The copy would show the old text to whoever may enter the directory: one
// that others may enter, or a link to somewhere else, is not used, nor is
// there a write in place without a state directory at all.
TEST_F(InPlaceSave, IsRefusedWithoutAPrivateDirectoryForTheCopy) {
    const std::filesystem::path elsewhere = home / "elsewhere";
    const std::vector<std::pair<const char*, std::function<void()>>> places = {
        {"a directory others may enter", [&] {
             std::filesystem::create_directories(stateDirectory);
             ::chmod(stateDirectory.c_str(), 0755);
         }},
        {"a link to another directory", [&] {
             std::filesystem::create_directories(elsewhere);
             ::chmod(elsewhere.c_str(), 0700);
             std::filesystem::create_directories(stateDirectory.parent_path());
             std::filesystem::create_directory_symlink(elsewhere, stateDirectory);
         }},
        {"no state directory", [&] { stateDirectory.clear(); }},
    };
    for (const auto& [what, make] : places) {
        SCOPED_TRACE(what);
        std::filesystem::remove_all(home / "state");
        make();
        std::vector<std::string> notices;
        EXPECT_EQ(save(notices), 70);
        EXPECT_EQ(readFile(drive / "CONFIG.SYS"), oldText);
        EXPECT_TRUE(notices.empty());
        if (std::filesystem::exists(elsewhere)) {
            EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
        }
    }
}

}  // namespace
}  // namespace kalventor::testing
