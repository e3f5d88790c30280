// The dialogs of the file commands, cell by cell, and the prompts that
// answer them.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "program_harness.h"
#include "view/dialogs.h"
#include "view/message_box.h"

namespace kalventor {
namespace {

using namespace std::chrono_literals;
using testing::Colours;
using testing::coloursAt;
using testing::ProgramHarness;
using testing::spanHasColours;
using testing::trimmedRow;

// Text that starts at `column` of an otherwise blank row.
std::string at(int column, const std::string& text) { return std::string(column - 1, ' ') + text; }

// When a dialog beeps, measured against the painting of its box: not at all, while the box is
// still missing, or once it is there.
enum class Bell { none, beforeBox, afterBox };

struct DialogCase {
    const char* title;
    // A reference to the program's own object, not a copy, because the layout test tells the
    // delete confirmation from the others by its address.
    const Dialog& dialog;
    std::string fileName;
    // Entry 0 is row 9 and entry 8 is row 17, so all nine must be given, blank rows as "". Leading
    // spaces count: at() supplies those before the text's column.
    std::vector<std::string> rows9to17;  // trimmed
    bool cursorHidden;
    Bell bell;
};

// Written from column 27 it ends in column 69, five past the right edge of a box that covers
// columns 25 to 64.
const std::string longName = "C:\\A-VERY-LONG-DIRECTORY-NAME\\FILE-NAME.BAT";  // 43 characters

// Names in the expected rows come from fileName and from the two names the layout test passes to
// showDialog. In the backup offer with the long name, the name would end in column 87 after
// "Before you modify ", so it starts in column 1 of the next row instead. The dialog's own text
// for that row then overwrites it from column 27, and its first 26 characters are what remains.
const std::vector<DialogCase>& dialogCases() {
    static const std::vector<DialogCase> cases{
        {"backup offer", dialogs::backupOffer, "C:\\CONFIG.SYS",
         {"", "", at(27, "Before you modify C:\\CONFIG.SYS"), at(27, "would you like to save it as"),
          at(27, "C:\\CONFIG.OLD for future use?"), "", at(27, "               Y/N"), "", ""},
         true, Bell::none},
        {"copy complete", dialogs::copyComplete, "UNTITLED.BAT",
         {"", "", at(27, "     COPY PROCEEDURE COMPLETE!"), "", "", "", at(27, "    [press any key to continue]"), "", ""},
         true, Bell::none},
        {"save before exit", dialogs::saveBeforeExit, "C:\\AUTOEXEC.BAT",
         {"", "", at(27, "C:\\AUTOEXEC.BAT Has been edited."), at(27, "Would you like to save it before"),
          at(27, "EXIT?"), "", at(27, "               Y/N"), "", ""},
         true, Bell::none},
        {"delete confirmation", dialogs::deleteConfirmation, "C:\\CONFIG.SYS",
         {"", at(24, " Are you S U R E you want to erase"), at(24, "          C:\\CONFIG.SYS"),
          at(24, "                Y/N"), "", "", "", "", ""},
         false, Bell::none},
        {"undo selection", dialogs::undoSelection, "UNTITLED.BAT",
         {"", "", at(26, "      SELECT [A], [B], or [C]"), "", at(26, "[A] Copy CONFIG.OLD to CONFIG.SYS."),
          at(26, "[B] Copy AUTOEXEC.OLD to AUTOEXEC.BAT."), at(26, "[C] ABORT Undo - change nothing."), "", ""},
         true, Bell::none},
        {"file not found", dialogs::fileNotFound, "C:\\NEW.BAT",
         {"", "", at(27, "C:\\NEW.BAT File NOT found. Would"), at(27, "you like to start a file named"),
          at(27, "C:\\NEW.BAT ?"), "", at(27, "               Y/N"), "", ""},
         true, Bell::afterBox},
        {"bad file name", dialogs::badFileName, "C:\\A*.BAT",
         {"", "", at(27, "   BAD FILE NAME......"), "", at(27, "Check your DOS manual for legal"),
          at(27, "file names."), "", at(27, "         <press any key>"), ""},
         true, Bell::afterBox},
        {"any other file error", dialogs::otherFileError, "C:\\CONFIG.SYS", {"", "", "", "", "", "", "", "", ""},
         false, Bell::afterBox},
        {"printer not ready", dialogs::printerNotReady, "C:\\CONFIG.SYS",
         {"", "", "", at(35, "PRINTER NOT READY"), "", "", at(37, "press any key"), "", ""}, true, Bell::beforeBox},
        {"write error", dialogs::writeError, "C:\\CONFIG.SYS",
         {"", "", at(27, "   UNABLE TO WRITE FILE TO DISK.."), at(27, "   DIRECTORY PATH NOT FOUND......"),
          at(27, "   OR, FLOPPY DISK NOT READY....."), at(27, "Check for missing disk, open drive"),
          at(27, "door, or write-protect tab."), "", ""},
         true, Bell::beforeBox},
        {"file too long", dialogs::fileTooLong, "C:\\MEM.OUT",
         {"", "", at(27, "   FILE TOO LONG TO SHOW WHOLE."), at(27, "Lines after the 60th are not"),
          at(27, "shown; saving writes them back"), at(27, "after the 60 lines you edit."), "",
          at(27, "         <press any key>"), ""},
         true, Bell::none},
        {"not a text file", dialogs::notTextFile, "C:\\MEM.EXE",
         {"", "", at(27, "   THIS IS NOT A TEXT FILE."), at(27, "It can be viewed but not saved"),
          at(27, "under its own name: that would"), at(27, "destroy it."), "", at(27, "         <press any key>"), ""},
         true, Bell::none},
        {"file too large", dialogs::fileTooLarge, "C:\\MEM.OUT",
         {"", "", at(27, "   FILE TOO LONG TO SHOW WHOLE."), at(27, "It is larger than 8 MiB and"),
          at(27, "cannot be saved under its own"), at(27, "name; use Save, New name."), "",
          at(27, "         <press any key>"), ""},
         true, Bell::none},
        {"save before load", dialogs::saveBeforeLoad, "UNTITLED.BAT",
         {"", "", at(27, "UNTITLED.BAT Has been edited."), at(27, "Would you like to save it before"),
          at(27, "LOADING ANOTHER FILE?"), "", at(27, "               Y/N"), "", ""},
         true, Bell::none},
        {"copy failed", dialogs::copyFailed, "UNTITLED.BAT",
         {"", "", at(27, "   THE COPY HAS FAILED."), at(27, "C:\\CONFIG.OLD is not"), at(27, "a copy of C:\\CONFIG.SYS"),
          "", at(27, "    [press any key to continue]"), "", ""},
         true, Bell::beforeBox},
        {"changed since loaded", dialogs::changedSinceLoaded, "C:\\CONFIG.SYS",
         {"", "", at(27, "C:\\CONFIG.SYS was changed"), at(27, "by another program since it was"),
          at(27, "loaded. Save over it anyway?"), "", at(27, "               Y/N"), "", ""},
         true, Bell::none},
        {"exists already", dialogs::existsAlready, "C:\\B.BAT",
         {"", "", at(27, "C:\\B.BAT exists"), at(27, "already. Would you like to save"), at(27, "over it?"), "",
          at(27, "               Y/N"), "", ""},
         true, Bell::none},
        // A long name is not cut: it runs past the box, and the text after it
        // that no longer fits starts on the next row.
        {"file not found, long name", dialogs::fileNotFound, longName,
         {"", "", at(27, longName), " File NOT found. Would    you like to start a file named",
          at(27, longName + " ?"), "", at(27, "               Y/N"), "", ""},
         true, Bell::afterBox},
        {"backup offer, long name", dialogs::backupOffer, longName,
         {"", "", at(27, "Before you modify"), longName.substr(0, 26) + "would you like to save it as",
          at(27, "C:\\CONFIG.OLD for future use?"), "",
          at(27, "               Y/N"), "", ""},
         true, Bell::none},
    };
    return cases;
}

TEST(Dialogs, AreLaidOutInBlackOnLightGreyWithTheirBellAndCursor) {
    for (const DialogCase& c : dialogCases()) {
        SCOPED_TRACE(c.title);
        // A new harness for each case, so beeps, colours and cursor of one dialog can't count for
        // the next.
        ProgramHarness harness;
        Console& console = harness.console;
        harness.program.state.fileName = c.fileName;
        harness.program.window.topLine = 3;
        harness.program.window.lastLine = 62;
        console.setTextWindow(2, 25);
        // The cursor starts visible, so a hidden one afterwards is the dialog's doing, and the
        // delete confirmation is seen to leave it on.
        console.moveCursor(25, 1, CursorVisibility::shown);

        // Empty means that no beep came. An empty optional equals neither true nor false, so a
        // missing bell fails both comparisons below.
        std::optional<bool> boxPaintedAtBell;
        // Row 10, column 25 lies inside both sizes of box, so its colours tell whether the box is
        // painted at the moment of the beep.
        harness.keyboard.onBeep = [&] { boxPaintedAtBell = coloursAt(console.screen(), 10, 25) == (Colours{0, 7}); };

        showDialog(harness.program, c.dialog, "C:\\CONFIG.OLD", "C:\\CONFIG.SYS");

        const Screen& screen = harness.screen();
        // Blank rows are compared too. For the other file errors all nine are blank: that dialog
        // is a painted box without text, and the colour checks below are what shows it is there.
        for (int row = 9; row <= 17; ++row)
            EXPECT_EQ(trimmedRow(screen, row), c.rows9to17[row - 9]) << "row " << row << "\n" << harness.dump();
        // This box is smaller than the rest: rows 10 to 12 and columns 24 to 58, against rows 10
        // to 16 and columns 25 to 64.
        if (&c.dialog == &dialogs::deleteConfirmation) {
            for (int row = 10; row <= 12; ++row) EXPECT_TRUE(spanHasColours(screen, row, 24, 35, {0, 7})) << row;
            // The row just below must still have the screen's colours, which proves that the box
            // ends at row 12.
            EXPECT_TRUE(spanHasColours(screen, 13, 24, 35, {7, 0}));
        } else {
            for (int row = 10; row <= 16; ++row) EXPECT_TRUE(spanHasColours(screen, row, 25, 40, {0, 7})) << row;
            // Here the row above is tested, so a box begun one row too high is found.
            EXPECT_TRUE(spanHasColours(screen, 9, 25, 40, {7, 0}));
        }
        // The low digit is the foreground, 0 for black, and the high digit the background, 7 for
        // light grey. Text written after the dialog, such as an answer, comes out in these
        // colours.
        EXPECT_EQ(screen.attribute, 0x70) << "the box's colours stay in force";
        EXPECT_EQ(!screen.cursor.visible, c.cursorHidden);
        switch (c.bell) {
        case Bell::none: EXPECT_EQ(harness.keyboard.beeps(), 0); break;
        case Bell::beforeBox: EXPECT_EQ(boxPaintedAtBell, false); break;
        case Bell::afterBox: EXPECT_EQ(boxPaintedAtBell, true); break;
        }
        if (c.bell != Bell::none) {
            // The switch sees what the last beep recorded; this makes sure that there was no
            // earlier one.
            EXPECT_EQ(harness.keyboard.beeps(), 1);
        }
    }
}

TEST(Dialogs, ALongNameRunsPastTheBoxInItsColours) {
    ProgramHarness harness;
    harness.program.state.fileName = longName;
    harness.console.setTextWindow(2, 25);
    showDialog(harness.program, dialogs::fileNotFound);
    // Columns 65 to 69 are the end of the name beyond the box.
    EXPECT_TRUE(spanHasColours(harness.screen(), 11, 65, 5, {0, 7}));
    // " File NOT found. Would" has 22 characters and would run from column 70 to 91, so it moves
    // as a whole to column 1 of row 12. Its cells take the box's colours although they lie left of
    // the box.
    EXPECT_TRUE(spanHasColours(harness.screen(), 12, 1, 22, {0, 7}));
}

TEST(Dialogs, CopyCompleteRepaintsTheEditAreaUnderItsBox) {
    ProgramHarness harness;
    Program& program = harness.program;
    program.state.fileName = "C:\\CONFIG.SYS";
    program.buffer.setLine(3, "FILES=30");
    program.window.topLine = 3;
    program.window.lastLine = 62;
    harness.console.setTextWindow(2, 25);
    harness.console.setColours(0, 7);
    harness.console.writeLine("        1 file(s) copied");  // what the interpreter left on row 2
    showDialog(program, dialogs::copyComplete);
    // The whole row is compared, so anything left of the interpreter's message in front of column
    // 44 would fail.
    EXPECT_EQ(trimmedRow(harness.screen(), 2), at(44, " C:\\CONFIG.SYS"));
    EXPECT_EQ(trimmedRow(harness.screen(), 3), "FILES=30");
}

struct ChoiceCase {
    const char* title;
    // Left in lastKey to show that the question reads a new key: with "n" here and y pressed, the
    // answer must be y.
    std::string keyReadBefore;           // lastKey when the question appears
    std::vector<std::string> typedAhead;  // already in the buffer
    // Extended keys are two characters of which the first is NUL. They are built with an explicit
    // length, as a plain literal would end at the NUL and give an empty string.
    std::vector<std::string> typed;       // pressed while it waits
    char answer;
    // Keys still in the buffer after the answer. Of y and k typed ahead, y is taken and k must
    // stay for whoever reads next.
    std::size_t keysLeft;
};

TEST(ReadChoiceKey, TakesTheFirstAcceptedKeyAndIgnoresTheRest) {
    const std::vector<ChoiceCase> cases{
        {"y", "", {}, {"y"}, 'y', 0},
        {"upper-case Y", "", {}, {"Y"}, 'y', 0},
        {"upper-case N", "", {}, {"N"}, 'n', 0},
        {"non-answers consumed", "", {}, {"x", "7", "\r", "\x1b", std::string("\0H", 2), std::string("\0;", 2), "n"}, 'n', 0},
        {"the key that answered before is not the answer", "n", {}, {"y"}, 'y', 0},
        {"a key typed ahead answers", "", {"y", "k"}, {}, 'y', 1},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.title);
        ProgramHarness harness;
        harness.program.state.lastKey = c.keyReadBefore;
        // The wait lets the typed-ahead keys reach the buffer before the question is asked. It is
        // left out where there are none, since the keys of such a case belong to the question
        // itself.
        if (!c.typedAhead.empty()) harness.keyboard.typeAhead(c.typedAhead), harness.console.waitForInput();
        harness.keyboard.type(c.typed);
        EXPECT_EQ(readChoiceKey(harness.program, "yn"), c.answer);
        EXPECT_EQ(harness.keyboard.keysWaiting(), c.keysLeft);
        // With nothing left in the buffer the script must be used up, so the question did not
        // return before the key that should answer it.
        EXPECT_TRUE(harness.keyboard.scriptDone() || c.keysLeft > 0);
    }
}

TEST(ReadChoiceKey, AcceptsOnlyItsOwnLetters) {
    ProgramHarness harness;
    harness.keyboard.type({"y", "n", "B"});
    // The y and n are read and dropped because the accepted letters are passed in by the caller.
    // The capital matches too and is returned in lower case.
    EXPECT_EQ(readChoiceKey(harness.program, "abc"), 'b');
    // lastKey keeps the key as it was typed, so code that reads it afterwards must expect either
    // case.
    EXPECT_EQ(harness.program.state.lastKey, "B");
}

TEST(CopyComplete, GoesAfterTenSecondsOrAtAKeyThatThenStaysBuffered) {
    {
        ProgramHarness harness;
        harness.console.setTextWindow(2, 25);
        // More idle time than the message may take: one that waited for a key would pass the 10 s
        // expected below.
        harness.keyboard.idle(30s);
        showCopyComplete(harness.program);
        EXPECT_EQ(harness.keyboard.elapsed(), 10s);
    }
    {
        // A key typed before the message appeared does not end it.
        ProgramHarness harness;
        harness.console.setTextWindow(2, 25);
        harness.keyboard.typeAhead({"k"});
        // Brings the k into the buffer before the message is shown, so it is an old key by the
        // time the ten seconds start.
        harness.console.waitForInput();
        harness.keyboard.idle(30s);
        showCopyComplete(harness.program);
        EXPECT_EQ(harness.keyboard.elapsed(), 10s);
        // The k neither shortened the message nor was thrown away by it.
        EXPECT_EQ(harness.console.pollKey(), "k");
    }
    {
        ProgramHarness harness;
        harness.console.setTextWindow(2, 25);
        harness.keyboard.idle(3s).type({"y"});
        showCopyComplete(harness.program);
        EXPECT_EQ(harness.keyboard.elapsed(), 3s);
        // The key that dismissed it answers the next question.
        EXPECT_TRUE(YesNoPrompt(harness.program));
    }
}

}  // namespace
}  // namespace kalventor
