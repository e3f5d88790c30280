// Saving under the current or a new name, failed saves, and Quit with and
// without a save before it.
#include <sched.h>
#include <sys/mount.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "program_harness.h"
#include "host_files.h"

namespace kalventor {
namespace {

using testing::readFile;
using testing::writeFile;
using namespace keys;
using testing::ProgramHarness;
using testing::textAt;
using testing::trimmedRow;
using testing::typed;

std::set<std::string> entriesOf(const std::filesystem::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) names.insert(entry.path().filename().string());
    return names;
}

std::vector<std::string> load(const std::string& name) {
    return std::vector<std::string>{"f", "o"} + typed(name) + std::vector<std::string>{enter};
}
std::vector<std::string> saveAs(const std::string& name) {
    return std::vector<std::string>{"s", "n"} + typed(name) + std::vector<std::string>{enter};
}
// E, the keys, Esc: the document is edited.
std::vector<std::string> edit(const std::vector<std::string>& keys) {
    return std::vector<std::string>{"e"} + keys + std::vector<std::string>{escape};
}
const std::vector<std::string> saveCurrent = {"s", "c"};
const std::vector<std::string> quit = {"f", "q"};

std::string at27(const std::string& text) { return std::string(26, ' ') + text; }

const std::string writeErrorTitle = "   UNABLE TO WRITE FILE TO DISK..";

// Notes the first line of every dialog the user was shown, in order.
struct DialogLog {
    std::vector<std::string> firstLines;
    void watch(ProgramHarness& harness) {
        const auto note = [this, &harness] {
            const std::string row = trimmedRow(harness.screen(), 11);
            const Screen& screen = harness.screen();
            const bool box = textAt(screen, 10, 25, 40) == std::string(40, ' ') &&
                             testing::spanHasColours(screen, 10, 25, 40, testing::Colours{0, 7});
            if (box && row.size() > 26 &&
                (firstLines.empty() || firstLines.back() != row))
                firstLines.push_back(row.substr(26));
        };
        harness.keyboard.onWait = note;
        harness.keyboard.onWaitKeyPress = note;
    }
};

TEST(Save, CurrentNameWritesTheNonEmptyLinesAndShowsTheMainScreen) {
    ProgramHarness harness;
    writeFile(harness.driveC / "A.BAT", "ECHO ONE\r\nECHO TWO\r\n");
    harness.pastTitleScreen().type(load("A.BAT") + edit({down, down, "R", "E", "M"}) + saveCurrent);
    ASSERT_FALSE(harness.run());
    EXPECT_EQ(readFile(harness.driveC / "A.BAT"), "ECHO ONE\r\nECHO TWO\r\nREM\r\n");
    EXPECT_FALSE(harness.program.state.modified);
    EXPECT_EQ(harness.program.window.cursorColumn, 1);
    EXPECT_EQ(trimmedRow(harness.screen(), 5), "REM") << harness.dump();
    EXPECT_EQ(harness.keyboard.beeps(), 0);
}

TEST(Save, NewNameWritesUnderTheTypedNameAndKeepsIt) {
    ProgramHarness harness;
    writeFile(harness.driveC / "A.BAT", "ECHO A\r\n");
    harness.pastTitleScreen().type(load("A.BAT") + saveAs("C:\\B.BAT"));
    ASSERT_FALSE(harness.run());
    EXPECT_EQ(readFile(harness.driveC / "B.BAT"), "ECHO A\r\n");
    EXPECT_EQ(readFile(harness.driveC / "A.BAT"), "ECHO A\r\n");
    EXPECT_EQ(harness.program.state.fileName, "C:\\B.BAT");
    EXPECT_NE(trimmedRow(harness.screen(), 2).find(" C:\\B.BAT"), std::string::npos) << harness.dump();
}

TEST(Save, AnUntitledDocumentIsSavedAsUntitledBat) {
    ProgramHarness harness;
    harness.pastTitleScreen().type(edit({"X"}) + saveCurrent);
    ASSERT_FALSE(harness.run());
    EXPECT_EQ(readFile(harness.driveC / "UNTITLED.BAT"), "X\r\n");
}

TEST(Save, NewNameThenEscWritesNothing) {
    ProgramHarness harness;
    harness.pastTitleScreen().type(edit({"X"}) + std::vector<std::string>{"s", "n"} + typed("B.BAT") +
                                   std::vector<std::string>{escape});
    ASSERT_FALSE(harness.run());
    EXPECT_TRUE(std::filesystem::is_empty(harness.driveC.path()));
    EXPECT_TRUE(harness.program.state.modified);
    EXPECT_EQ(harness.program.state.fileName, "UNTITLED.BAT");
}

// A save that fails says so, leaves the old file as it was and the edits
// marked unsaved: Quit then still asks.
TEST(Save, AFailedSaveIsReportedAndQuitStillAsks) {
    struct Case {
        const char* title;
        std::string name;
    };
    const Case cases[] = {
        {"a directory that does not exist", "C:\\NODIR\\A.BAT"},
        {"a name that is a directory", "C:\\SUB"},
        {"a name the file system refuses", "C:\\A?.BAT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ProgramHarness harness;
        std::filesystem::create_directory(harness.driveC / "SUB");
        DialogLog dialogs;
        dialogs.watch(harness);
        harness.pastTitleScreen().type(edit({"X"}) + saveAs(c.name) + std::vector<std::string>{"k"} + quit);
        ASSERT_FALSE(harness.run());
        EXPECT_EQ(harness.keyboard.beeps(), 1);
        EXPECT_EQ(dialogs.firstLines, (std::vector<std::string>{writeErrorTitle, c.name + " Has been edited."}));
        EXPECT_TRUE(harness.program.state.modified);
        EXPECT_EQ(harness.program.state.fileName, c.name) << "the name tried is kept";
        EXPECT_EQ(entriesOf(harness.driveC.path()), std::set<std::string>{"SUB"});
        EXPECT_TRUE(std::filesystem::is_empty(harness.driveC / "SUB"));
    }
}

TEST(Quit, EndsAtOnceWhenNothingWasEdited) {
    ProgramHarness harness;
    writeFile(harness.driveC / "A.BAT", "ECHO A\r\n");
    DialogLog dialogs;
    dialogs.watch(harness);
    harness.pastTitleScreen().type(load("A.BAT") + quit);
    EXPECT_TRUE(harness.run());
    EXPECT_FALSE(harness.result.unhandledError);
    EXPECT_TRUE(dialogs.firstLines.empty());
}

TEST(Quit, AsksAboutAnEditedDocument) {
    struct Case {
        const char* title;
        std::string answer;
        std::string saved;
    };
    for (const Case& c : {Case{"n ends without saving", "n", "ECHO A\r\n"}, Case{"N as well", "N", "ECHO A\r\n"},
                          Case{"y saves, then ends", "y", "XCHO A\r\n"}, Case{"Y as well", "Y", "XCHO A\r\n"}}) {
        SCOPED_TRACE(c.title);
        ProgramHarness harness;
        writeFile(harness.driveC / "A.BAT", "ECHO A\r\n");
        DialogLog dialogs;
        dialogs.watch(harness);
        harness.pastTitleScreen().type(load("C:\\A.BAT") + edit({"X"}) + quit + std::vector<std::string>{c.answer});
        EXPECT_TRUE(harness.run());
        EXPECT_FALSE(harness.result.unhandledError);
        EXPECT_EQ(dialogs.firstLines, std::vector<std::string>{"C:\\A.BAT Has been edited."});
        EXPECT_EQ(trimmedRow(harness.keyboard.lastPresented(), 13), at27("EXIT?"));
        EXPECT_EQ(readFile(harness.driveC / "A.BAT"), c.saved);
    }
}

TEST(Quit, AsksAfterADocumentIsLoadedOverAnEditedOne) {
    ProgramHarness harness;
    writeFile(harness.driveC / "A.BAT", "ECHO A\r\n");
    harness.pastTitleScreen().type(edit({"X"}) + load("A.BAT") + quit);
    ASSERT_FALSE(harness.run()) << "waits for the answer";
    EXPECT_EQ(trimmedRow(harness.screen(), 11), at27("A.BAT Has been edited."));
    EXPECT_EQ(trimmedRow(harness.screen(), 15), at27("               Y/N"));
}

// Yes to Quit, and the save fails: the main screen, the edits still
// unsaved. Quit asks again; a later save that succeeds ends the program.
TEST(Quit, AfterAFailedSaveTheNextSuccessfulSaveEndsTheProgram) {
    for (const bool quitAgain : {false, true}) {
        SCOPED_TRACE(quitAgain ? "Quit, asked again, y" : "Save, New name");
        ProgramHarness harness;
        DialogLog dialogs;
        dialogs.watch(harness);
        // The New name fails (no such directory) and stays the name.
        std::vector<std::string> keys = edit({"X"}) + saveAs("C:\\NODIR\\A.BAT") + std::vector<std::string>{"k"} +
                                        quit + std::vector<std::string>{"y", "k"};
        const std::vector<std::string> quitFails = {"C:\\NODIR\\A.BAT Has been edited.", writeErrorTitle};
        std::vector<std::string> expectedDialogs = std::vector<std::string>{writeErrorTitle} + quitFails;
        if (quitAgain) {
            // Still unsaved: asked again, and yes tries the same name again.
            keys = keys + quit + std::vector<std::string>{"y", "k"} + saveAs("GOOD.BAT");
            expectedDialogs = expectedDialogs + quitFails;
        } else {
            keys = keys + saveAs("GOOD.BAT");
        }
        harness.pastTitleScreen().type(keys);
        EXPECT_TRUE(harness.run()) << harness.dump();
        EXPECT_EQ(dialogs.firstLines, expectedDialogs);
        EXPECT_EQ(readFile(harness.driveC / "GOOD.BAT"), "X\r\n");
        EXPECT_FALSE(harness.program.state.modified);
    }
}

// A drive with no room left, in a mount namespace of this test's own (root).
struct FullDisk : ::testing::Test {
    std::filesystem::path mountPoint;
    void SetUp() override {
        ASSERT_EQ(::unshare(CLONE_NEWNS), 0) << "this test needs root: " << std::strerror(errno);
        ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
    }
    void TearDown() override {
        if (!mountPoint.empty()) ::umount2(mountPoint.c_str(), MNT_DETACH);
    }
    void mountFull(const std::filesystem::path& at) {
        std::filesystem::create_directories(at);
        ASSERT_EQ(::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=64k"), 0) << std::strerror(errno);
        mountPoint = at;
        writeFile(at / "CONFIG.SYS", "OLD\r\n");
        std::ofstream filler(at / "FILLER", std::ios::binary);
        const std::string block(4096, 'f');
        for (int i = 0; i < 64 && filler; ++i) filler.write(block.data(), block.size());
    }
};

TEST_F(FullDisk, ASaveThatDoesNotFitLeavesTheOldFileWhole) {
    ProgramHarness harness;
    mountFull(harness.driveC / "FULL");
    harness.pastTitleScreen().type(load("FULL\\CONFIG.SYS") + edit(typed(std::string(80, 'N'))) + saveCurrent +
                                   std::vector<std::string>{"k"} + quit);
    ASSERT_FALSE(harness.run());
    EXPECT_EQ(harness.keyboard.beeps(), 1);
    EXPECT_EQ(readFile(harness.driveC / "FULL" / "CONFIG.SYS"), "OLD\r\n");
    EXPECT_EQ(entriesOf(harness.driveC / "FULL"), (std::set<std::string>{"CONFIG.SYS", "FILLER"}));
    EXPECT_TRUE(harness.program.state.modified);
    EXPECT_EQ(trimmedRow(harness.screen(), 11), at27("FULL\\CONFIG.SYS Has been edited.")) << harness.dump();
}

}  // namespace
}  // namespace kalventor
