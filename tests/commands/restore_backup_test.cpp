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

// Types File, Undo and a choice into the program and checks the start-up files on the drive, the
// message shown, the bells and what became of the open document. The copy is run by the
// interpreter that COMSPEC names; some tests put a shell script from writeInterpreter there to log
// the command line and decide the outcome, or a path that does not exist. Screens are captured
// through two hooks: onWait for ordinary key reads, and onKeyPressWait for "press any key" waits,
// whose first call is the title screen's. The last tests check how the document's name and lines
// follow a restore or a failure.
struct UndoCase {
    const char* name;
    std::vector<std::string> keys;  // after F, U
    std::string configSys, autoexecBat;
    bool copyComplete;
};

TEST(Undo, CopiesTheChosenBackupBackAndLeavesTheDocumentAlone) {
    // Letters choose in either case. In the last row six keys are read and ignored, Enter and Esc
    // among them, before "a" makes the choice.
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
        // The document is untitled and merely has the same text as CONFIG.SYS. A restore changes
        // the file to FILES=20, so a wrongful reload would show in entry 3.
        setDocument(harness.program, {{3, "FILES=40"}});
        std::vector<Screen> shownAtWaits;
        harness.keyboard.onWait = [&] { shownAtWaits.push_back(harness.screen()); };
        std::vector<Screen> shownAtKeyPress;
        harness.keyboard.onKeyPressWait = [&] { shownAtKeyPress.push_back(harness.screen()); };
        harness.pastTitleScreen().type({"f", "u"}).type(c.keys);
        // The key is added just where a message waits for it; otherwise it would go to the menu
        // bar.
        if (c.copyComplete) harness.type({"k"});  // ends the copy-complete message
        EXPECT_FALSE(harness.run());

        // The waits for "f" and "u" come first, so the third captured screen, index 2, is the
        // selection.
        ASSERT_GE(shownAtWaits.size(), 3u);
        const Screen& selection = shownAtWaits[2];
        EXPECT_EQ(trimmedRow(selection, 11), std::string(25, ' ') + "      SELECT [A], [B], or [C]");
        EXPECT_EQ(trimmedRow(selection, 15), std::string(25, ' ') + "[C] ABORT Undo - change nothing.");
        // Two waits for "f" and "u", one for each key of the case, and a last one at the menu bar
        // when the keys have run out. For the seven keys of the last case that makes 10. The
        // message's "k" is read through the other hook and is not counted.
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

// A COMSPEC of the test's own: notes its arguments, runs `body` (a shell
// script's lines, in C:'s directory) and ends with its status.
void writeInterpreter(const TempDir& bin, const TempDir& driveC, const std::string& body) {
    // printf repeats its format for each argument, so "/C" and "COPY x y" are logged as "/C|COPY x
    // y|", which shows where one argument ends. The log is appended to, so a second run of the
    // interpreter would show as well. The cd lets `body` use bare file names for files on C:.
    writeFile(bin / "comspec", "#!/bin/sh\nprintf '%s|' \"$@\" >> '" + (bin / "log").string() + "'\ncd '" +
                                   driveC.path().string() + "'\n" + body + "\n");
    ::chmod((bin / "comspec").c_str(), 0755);
}

// The rows of the copy's message, 11 to 15, as the key wait saw them.
std::vector<std::string> messageRows(const Screen& screen) {
    std::vector<std::string> rows;
    for (int row = 11; row <= 15; ++row) rows.push_back(trimmedRow(screen, row));
    return rows;
}

// The message's text starts in column 27, so a trimmed row begins with 26 spaces.
const std::string at27(26, ' ');
// One string for each of rows 11 to 15, in the form messageRows returns; a blank row is trimmed to
// an empty string.
const std::vector<std::string> copyComplete = {at27 + "     COPY PROCEEDURE COMPLETE!", "", "", "",
                                               at27 + "    [press any key to continue]"};
// The target is named first because it is the file whose state is in doubt; the source is the
// backup it should equal.
std::vector<std::string> copyFailed(const std::string& target, const std::string& source) {
    return {at27 + "   THE COPY HAS FAILED.", at27 + target + " is not", at27 + "a copy of " + source, "",
            at27 + "    [press any key to continue]"};
}

// The exact command lines, as the interpreter named by COMSPEC gets them.
// The copy counts as done only when the interpreter ends with status 0 and
// the target holds the source's bytes: a failed one rings the bell and says
// which copy failed, until a key.
TEST(Undo, SaysWhetherTheTargetNowHoldsTheBackup) {
    struct Case {
        const char* title;
        const char* key;
        std::string arguments;
        std::string script;
        bool done;
    };
    // Both the log and the choice of expected message below are compared with this one string.
    const std::string configLine = "/C|COPY C:\\CONFIG.OLD C:\\CONFIG.SYS|";
    // Status and content are varied apart. An interpreter that reports 0 without copying, or
    // leaves the shorter FILES=2, fails on the bytes; one that copies correctly but ends with 1 or
    // by a signal fails on the status.
    const Case cases[] = {
        {"status 0, copied", "a", configLine, "cp CONFIG.OLD CONFIG.SYS", true},
        {"the other choice", "B", "/C|COPY C:\\AUTOEXEC.OLD C:\\AUTOEXEC.BAT|", "cp AUTOEXEC.OLD AUTOEXEC.BAT", true},
        {"status 1, nothing copied", "a", configLine, "echo 'File not found - CONFIG.OLD'; exit 1", false},
        {"status 0, nothing copied", "a", configLine, "exit 0", false},
        {"status 0, other bytes", "a", configLine, "printf 'FILES=2' > CONFIG.SYS", false},
        {"copied, then status 1", "a", configLine, "cp CONFIG.OLD CONFIG.SYS; exit 1", false},
        {"ended by a signal", "a", configLine, "cp CONFIG.OLD CONFIG.SYS; kill -9 $$", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TempDir bin;
        // The setting is a path in `bin`, and the script itself is written on the next line,
        // because it needs the drive directory that the harness creates.
        ProgramHarness harness([&](DosSettings& s) { s.comspec = bin / "comspec"; });
        writeInterpreter(bin, harness.driveC, c.script);
        writeFile(harness.driveC / "CONFIG.SYS", "FILES=40\r\n");
        writeFile(harness.driveC / "CONFIG.OLD", "FILES=20\r\n");
        writeFile(harness.driveC / "AUTOEXEC.BAT", "@ECHO NEW\r\n");
        writeFile(harness.driveC / "AUTOEXEC.OLD", "@ECHO OLD\r\n");
        std::vector<Screen> shownAtKeyPress;
        harness.keyboard.onKeyPressWait = [&] { shownAtKeyPress.push_back(harness.screen()); };
        harness.pastTitleScreen().type({"f", "u", c.key, "k"});
        EXPECT_FALSE(harness.run());

        EXPECT_EQ(readFile(bin / "log"), c.arguments);
        ASSERT_EQ(shownAtKeyPress.size(), 2u);
        // Tells the two choices apart by their command line, so that a failure is expected to name
        // the right pair of files.
        const bool config = c.arguments == configLine;
        EXPECT_EQ(messageRows(shownAtKeyPress[1]),
                  c.done ? copyComplete
                         : (config ? copyFailed("C:\\CONFIG.SYS", "C:\\CONFIG.OLD")
                                   : copyFailed("C:\\AUTOEXEC.BAT", "C:\\AUTOEXEC.OLD")));
        EXPECT_EQ(harness.keyboard.beeps(), c.done ? 0 : 1);
        EXPECT_EQ(trimmedRow(harness.screen(), 11), "") << "then the main screen";
        // The "k" must have been used up by the message, on success and on failure alike.
        EXPECT_TRUE(harness.keyboard.scriptDone());
    }
}

// A restore onto the open document reads it again: the screen and a save
// then hold what the disk holds. One that failed, or that restored another
// file, leaves the document alone.
TEST(Undo, ARestoredDocumentIsReadAgain) {
    // One document is loaded and edited, then CONFIG.SYS is restored; the rows differ in whether
    // that is the document's file and whether the copy can succeed.
    struct Case {
        const char* title;
        std::string loaded;      // Other files' name for the document
        bool backupExists;
        std::string shownAfter;  // entry 3 after Undo
        bool modifiedAfter;
    };
    // FILES=40 is loaded and X typed over its F, so an untouched document reads XILES=40 and is
    // still modified. A document read again reads FILES=20 and is not. The second row reaches the
    // same file through DOS and "..", so a plain comparison of names would miss it.
    const Case cases[] = {
        {"the open document restored", "C:\\CONFIG.SYS", true, "FILES=20", false},
        {"named in other letters", "c:\\dos\\..\\config.sys", true, "FILES=20", false},
        {"the restore failed", "C:\\CONFIG.SYS", false, "XILES=40", true},
        {"another file restored", "C:\\OTHER.SYS", true, "XILES=40", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ProgramHarness harness;
        std::filesystem::create_directory(harness.driveC / "DOS");
        writeFile(harness.driveC / "CONFIG.SYS", "FILES=40\r\n");
        writeFile(harness.driveC / "OTHER.SYS", "FILES=40\r\n");
        // Without this file the interpreter has nothing to copy, which is how the third case
        // fails.
        if (c.backupExists) writeFile(harness.driveC / "CONFIG.OLD", "FILES=20\r\n");
        harness.pastTitleScreen()
            .type(std::vector<std::string>{"f", "o"} + testing::typed(c.loaded) +
                  std::vector<std::string>{keys::enter, "e", "X", keys::escape})
            .type({"f", "u", "a", "k"});
        EXPECT_FALSE(harness.run());
        EXPECT_EQ(harness.program.buffer.line(3), c.shownAfter);
        EXPECT_EQ(trimmedRow(harness.screen(), 3), c.shownAfter) << harness.dump();
        EXPECT_EQ(harness.program.state.modified, c.modifiedAfter);
        // Reading the file again keeps the name as it was typed at the load, also where its
        // spelling differs from C:\CONFIG.SYS.
        EXPECT_EQ(harness.program.state.fileName, c.loaded);
        EXPECT_EQ(readFile(harness.driveC / "CONFIG.SYS"), c.backupExists ? "FILES=20\r\n" : "FILES=40\r\n");
    }
}

TEST(Undo, AnInterpreterThatCannotRunIsTheBellAndTheMainScreen) {
    ProgramHarness harness([](DosSettings& s) { s.comspec = "/nonexistent/command"; });
    setDocument(harness.program, {{3, "FILES=40"}});
    // No key follows the choice, because an interpreter that cannot start rings the bell and shows
    // no message to dismiss.
    harness.pastTitleScreen().type({"f", "u", "a"});
    EXPECT_FALSE(harness.run());

    EXPECT_EQ(harness.keyboard.beeps(), 1);
    EXPECT_EQ(trimmedRow(harness.screen(), 3), "FILES=40") << harness.dump();
    EXPECT_EQ(trimmedRow(harness.screen(), 11), "");
}

// A failed Undo, or Delete, leaves the document's name as it was, even
// where it is not the name its lines came from (a New name that failed).
TEST(Undo, AFailureKeepsTheDocumentsName) {
    // Both commands go through the interpreter, so one bad COMSPEC makes either of them fail.
    for (const std::string command : {"u", "d"}) {
        SCOPED_TRACE(command == "u" ? "Undo" : "Delete");
        ProgramHarness harness([](DosSettings& s) { s.comspec = "/nonexistent/command"; });
        writeFile(harness.driveC / "A.BAT", "ECHO A\r\n");
        // The directory NO does not exist, so the save fails and "k" ends its message. The name
        // shown is then C:\NO\B while the lines still come from A.BAT.
        const std::vector<std::string> failedNewName = {"s", "n", "C", ":", "\\", "N", "O", "\\", "B", keys::enter, "k"};
        harness.pastTitleScreen()
            .type(std::vector<std::string>{"f", "o", "A", ".", "B", "A", "T", keys::enter} + failedNewName)
            .type({"f", command, command == "u" ? "a" : "y"});
        EXPECT_FALSE(harness.run());
        EXPECT_EQ(harness.keyboard.beeps(), 2) << "the failed save's, then this failure's";
        // Had the failure put back the name the lines came from, this would read A.BAT.
        EXPECT_EQ(harness.program.state.fileName, "C:\\NO\\B");
        EXPECT_EQ(readFile(harness.driveC / "A.BAT"), "ECHO A\r\n");
    }
}

}  // namespace
}  // namespace kalventor
