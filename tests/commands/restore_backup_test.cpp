// Undo: the selection, the command line of each choice, the files it
// leaves, and the copy-complete message.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "document_files.h"
#include "platform/keys.h"

namespace kalventor {
namespace {

using testing::ProgramHarness;
using testing::readFile;
using testing::setDocument;
using testing::TempDir;
using testing::trimmedRow;
using testing::writeFile;

struct UndoCase {
    const char* name;
    std::vector<std::string> keys;  // after F, U
    std::string configSys, autoexecBat;
    bool copyComplete;
};

TEST(Undo, CopiesTheChosenBackupBackAndLeavesTheDocumentAlone) {
    const std::vector<UndoCase> cases{
        {"A restores CONFIG.SYS", {"A"}, "FILES=20\r\n", "@ECHO NEW\r\n", true},
        {"b restores AUTOEXEC.BAT", {"b"}, "FILES=40\r\n", "@ECHO OLD\r\n", true},
        {"C changes nothing", {"c"}, "FILES=40\r\n", "@ECHO NEW\r\n", false},
        {"other keys are ignored", {"x", "1", keys::enter, keys::escape, keys::down, "y", "a"}, "FILES=20\r\n",
         "@ECHO NEW\r\n", true},
    };
    for (const UndoCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramHarness harness;
        writeFile(harness.driveC / "CONFIG.SYS", "FILES=40\r\n");
        writeFile(harness.driveC / "CONFIG.OLD", "FILES=20\r\n");
        writeFile(harness.driveC / "AUTOEXEC.BAT", "@ECHO NEW\r\n");
        writeFile(harness.driveC / "AUTOEXEC.OLD", "@ECHO OLD\r\n");
        setDocument(harness.program, {{3, "FILES=40"}});
        std::vector<Screen> shownAtWaits;
        harness.keyboard.onWait = [&] { shownAtWaits.push_back(harness.screen()); };
        std::vector<Screen> shownAtKeyPress;
        harness.keyboard.onKeyPressWait = [&] { shownAtKeyPress.push_back(harness.screen()); };
        harness.pastTitleScreen().type({"f", "u"}).type(c.keys);
        if (c.copyComplete) harness.type({"k"});  // ends the copy-complete message
        EXPECT_FALSE(harness.run());

        ASSERT_GE(shownAtWaits.size(), 3u);
        const Screen& selection = shownAtWaits[2];
        EXPECT_EQ(trimmedRow(selection, 11), std::string(25, ' ') + "      SELECT [A], [B], or [C]");
        EXPECT_EQ(trimmedRow(selection, 15), std::string(25, ' ') + "[C] ABORT Undo - change nothing.");
        EXPECT_EQ(shownAtWaits.size(), 2 + c.keys.size() + 1) << "each key is read at the selection, then the menu bar";

        EXPECT_EQ(readFile(harness.driveC / "CONFIG.SYS"), c.configSys);
        EXPECT_EQ(readFile(harness.driveC / "AUTOEXEC.BAT"), c.autoexecBat);
        EXPECT_EQ(readFile(harness.driveC / "CONFIG.OLD"), "FILES=20\r\n");
        EXPECT_EQ(readFile(harness.driveC / "AUTOEXEC.OLD"), "@ECHO OLD\r\n");
        ASSERT_EQ(shownAtKeyPress.size(), c.copyComplete ? 2u : 1u) << "the title screen's wait, then the message's";
        if (c.copyComplete) {
            EXPECT_EQ(trimmedRow(shownAtKeyPress[1], 11), std::string(26, ' ') + "     COPY PROCEEDURE COMPLETE!");
            EXPECT_EQ(trimmedRow(shownAtKeyPress[1], 3), "FILES=40") << "the copy's output is cleared away";
        }
        // The document is not reloaded.
        EXPECT_EQ(harness.program.buffer.line(3), "FILES=40");
        EXPECT_EQ(harness.program.state.fileName, "UNTITLED.BAT");
        EXPECT_EQ(trimmedRow(harness.screen(), 3), "FILES=40") << harness.dump();
        EXPECT_EQ(trimmedRow(harness.screen(), 11), "");
    }
}

// The exact command lines, as the interpreter named by COMSPEC gets them;
// its outcome is not examined, so a backup that does not exist still ends
// in the copy-complete message.
TEST(Undo, HandsItsCommandLineToTheInterpreterWhateverItsOutcome) {
    struct Case {
        const char* key;
        std::string arguments;
    };
    for (const Case& c : {Case{"a", "/C|COPY C:\\CONFIG.OLD C:\\CONFIG.SYS|"},
                         Case{"B", "/C|COPY C:\\AUTOEXEC.OLD C:\\AUTOEXEC.BAT|"}}) {
        SCOPED_TRACE(c.key);
        TempDir bin;
        writeFile(bin / "comspec", "#!/bin/sh\nprintf '%s|' \"$@\" >> '" + (bin / "log").string() +
                                       "'\necho 'File not found - CONFIG.OLD'\nexit 1\n");
        ::chmod((bin / "comspec").c_str(), 0755);
        ProgramHarness harness([&](DosSettings& s) { s.comspec = bin / "comspec"; });
        std::vector<Screen> shownAtKeyPress;
        harness.keyboard.onKeyPressWait = [&] { shownAtKeyPress.push_back(harness.screen()); };
        harness.pastTitleScreen().type({"f", "u", c.key, "k"});
        EXPECT_FALSE(harness.run());

        EXPECT_EQ(readFile(bin / "log"), c.arguments);
        ASSERT_EQ(shownAtKeyPress.size(), 2u);
        EXPECT_EQ(trimmedRow(shownAtKeyPress[1], 11), std::string(26, ' ') + "     COPY PROCEEDURE COMPLETE!");
        EXPECT_EQ(harness.keyboard.beeps(), 0);
        EXPECT_TRUE(std::filesystem::is_empty(harness.driveC.path()));
    }
}

TEST(Undo, AnInterpreterThatCannotRunIsTheBellAndTheMainScreen) {
    ProgramHarness harness([](DosSettings& s) { s.comspec = "/nonexistent/command"; });
    setDocument(harness.program, {{3, "FILES=40"}});
    harness.pastTitleScreen().type({"f", "u", "a"});
    EXPECT_FALSE(harness.run());

    EXPECT_EQ(harness.keyboard.beeps(), 1);
    EXPECT_EQ(trimmedRow(harness.screen(), 3), "FILES=40") << harness.dump();
    EXPECT_EQ(trimmedRow(harness.screen(), 11), "");
}

}  // namespace
}  // namespace kalventor
