/*
 * Keeps the wording and layout of the file commands' dialogs as constant tables, and draws
 * whichever one a caller names. Each Dialog pairs a table of lines with a way of drawing and a
 * moment for the bell. showDialog prepares the screen, then takes the lines in table order:
 * nameFor finds the name a line asks for, and writeDialogLine puts it beside the fixed text.
 * Nothing here waits for a key or reads an answer, so that is left to the caller.
 */
#include "view/dialogs.h"

#include <string>

#include "program/program.h"
#include "view/edit_area.h"
#include "view/message_box.h"

namespace kalventor {

namespace dialogs {

namespace {

using enum DialogName;

constexpr std::string_view yesNo = "               Y/N";
constexpr std::string_view pressAnyKey = "         <press any key>";
constexpr std::string_view pressAnyKeyToContinue = "    [press any key to continue]";
// The empty `before` matters: it sends the line down the path in writeDialogLine that writes the
// name first and `after` behind it.
constexpr DialogLine hasBeenEdited = {11, 27, "", fileName, " Has been edited."};
constexpr DialogLine wouldYouSaveItBefore = {12, 27, "Would you like to save it before"};

// In all these tables a line has fixed text on one side of its name only. With text in front, the
// name ends the line and `after` is not written.
constexpr DialogLine backupOfferLines[] = {
    {11, 27, "Before you modify ", fileName},
    {12, 27, "would you like to save it as"},
    {13, 27, "", firstGiven, " for future use?"},
    {15, 27, yesNo},
};
constexpr DialogLine copyCompleteLines[] = {
    {11, 27, "     COPY PROCEEDURE COMPLETE!"},
    {15, 27, pressAnyKeyToContinue},
};
constexpr DialogLine saveBeforeExitLines[] = {
    hasBeenEdited,
    wouldYouSaveItBefore,
    {13, 27, "EXIT?"},
    {15, 27, yesNo},
};
// Asked before a load replaces an edited document.
constexpr DialogLine saveBeforeLoadLines[] = {
    hasBeenEdited,
    wouldYouSaveItBefore,
    {13, 27, "LOADING ANOTHER FILE?"},
    {15, 27, yesNo},
};
// A COPY of the backup offer or of Undo that did not leave the target
// holding the source's bytes.
constexpr DialogLine copyFailedLines[] = {
    {11, 27, "   THE COPY HAS FAILED."},
    {12, 27, "", firstGiven, " is not"},
    {13, 27, "a copy of ", secondGiven},
    {15, 27, pressAnyKeyToContinue},
};
// A save under the name the document was loaded from or last saved to,
// when another program has changed that file since.
constexpr DialogLine changedSinceLoadedLines[] = {
    {11, 27, "", fileName, " was changed"},
    {12, 27, "by another program since it was"},
    {13, 27, "loaded. Save over it anyway?"},
    {15, 27, yesNo},
};
// A save onto an existing file that is not the document's own.
constexpr DialogLine existsAlreadyLines[] = {
    {11, 27, "", fileName, " exists"},
    {12, 27, "already. Would you like to save"},
    {13, 27, "over it?"},
    {15, 27, yesNo},
};
// No box is drawn for this dialog, so its rows paint their own background: each full row is 35
// characters wide, columns 24 to 58. Row 11 comes twice, first as blanks and then with the name
// over them, so these two entries must keep their order.
constexpr DialogLine deleteConfirmationLines[] = {
    {10, 24, " Are you S U R E you want to erase "},
    {11, 24, "                                   "},
    {11, 24, "          ", fileName},
    {12, 24, "                Y/N                "},
};
constexpr DialogLine undoSelectionLines[] = {
    {11, 26, "      SELECT [A], [B], or [C]"},
    {13, 26, "[A] Copy CONFIG.OLD to CONFIG.SYS."},
    {14, 26, "[B] Copy AUTOEXEC.OLD to AUTOEXEC.BAT."},
    {15, 26, "[C] ABORT Undo - change nothing."},
};
// The name appears twice, each time in front of its fixed text. With a 12-character name the first
// row takes 34 columns, 27 to 60.
constexpr DialogLine fileNotFoundLines[] = {
    {11, 27, "", fileName, " File NOT found. Would"},
    {12, 27, "you like to start a file named"},
    {13, 27, "", fileName, " ?"},
    {15, 27, yesNo},
};
constexpr DialogLine badFileNameLines[] = {
    {11, 27, "   BAD FILE NAME......"},
    {13, 27, "Check your DOS manual for legal"},
    {14, 27, "file names."},
    {16, 27, pressAnyKey},
};
// These lines are centred by their columns instead of by leading blanks: 17 characters from column
// 35 and 13 from column 37 both have their middle at column 43.
constexpr DialogLine printerNotReadyLines[] = {
    {12, 35, "PRINTER NOT READY"},
    {15, 37, "press any key"},
};
constexpr DialogLine writeErrorLines[] = {
    {11, 27, "   UNABLE TO WRITE FILE TO DISK.."},
    {12, 27, "   DIRECTORY PATH NOT FOUND......"},
    {13, 27, "   OR, FLOPPY DISK NOT READY....."},
    {14, 27, "Check for missing disk, open drive"},
    {15, 27, "door, or write-protect tab."},
};
// A file of more than 60 lines keeps the rest unseen; one over 8 MiB is read
// in part and cannot be saved under its own name. Either is told at once.
constexpr std::string_view fileTooLongTitle = "   FILE TOO LONG TO SHOW WHOLE.";
constexpr DialogLine fileTooLongLines[] = {
    {11, 27, fileTooLongTitle},
    {12, 27, "Lines after the 60th are not"},
    {13, 27, "shown; saving writes them back"},
    {14, 27, "after the 60 lines you edit."},
    {16, 27, pressAnyKey},
};
constexpr DialogLine fileTooLargeLines[] = {
    {11, 27, fileTooLongTitle},
    {12, 27, "It is larger than 8 MiB and"},
    {13, 27, "cannot be saved under its own"},
    {14, 27, "name; use Save, New name."},
    {16, 27, pressAnyKey},
};

// A file that is not text is shown, never saved over.
constexpr DialogLine notTextFileLines[] = {
    {11, 27, "   THIS IS NOT A TEXT FILE."},
    {12, 27, "It can be viewed but not saved"},
    {13, 27, "under its own name: that would"},
    {14, 27, "destroy it."},
    {16, 27, pressAnyKey},
};

}  // namespace

using enum DialogDrawing;
constexpr DialogBell noBell = DialogBell::none, afterBox = DialogBell::afterBox,
                     beforeBox = DialogBell::beforeBox;

// A Dialog holds a span, not a copy, so its table must live as long as it does; the arrays above
// last for the whole program. The extern declarations in the header give these const objects
// external linkage, which they would not have by themselves.
const Dialog backupOffer{box, noBell, backupOfferLines};
const Dialog copyComplete{clearedScreenThenBox, noBell, copyCompleteLines};
const Dialog saveBeforeExit{box, noBell, saveBeforeExitLines};
const Dialog deleteConfirmation{ownRows, noBell, deleteConfirmationLines, false};
const Dialog undoSelection{box, noBell, undoSelectionLines};
const Dialog fileNotFound{box, afterBox, fileNotFoundLines};
const Dialog badFileName{box, afterBox, badFileNameLines};
// Without lines the loop in showDialog does nothing: the box is drawn and the bell sounds, but no
// text is written and the loop does not hide the cursor.
const Dialog otherFileError{box, afterBox, {}};
const Dialog printerNotReady{box, beforeBox, printerNotReadyLines};
const Dialog writeError{box, beforeBox, writeErrorLines};
const Dialog fileTooLong{box, noBell, fileTooLongLines};
const Dialog fileTooLarge{box, noBell, fileTooLargeLines};
const Dialog notTextFile{box, noBell, notTextFileLines};
const Dialog saveBeforeLoad{box, noBell, saveBeforeLoadLines};
const Dialog copyFailed{clearedScreenThenBox, beforeBox, copyFailedLines};
const Dialog changedSinceLoaded{box, noBell, changedSinceLoadedLines};
const Dialog existsAlready{box, noBell, existsAlreadyLines};

}  // namespace dialogs

namespace {

// The result is a view into the program state or the caller's own text, used before showDialog
// returns. A given name that the caller left out is empty, and the line then shows its fixed text
// alone.
std::string_view nameFor(const Program& program, DialogName name, std::string_view firstName,
                         std::string_view secondName) {
    switch (name) {
    case DialogName::none: return {};
    case DialogName::fileName: return program.state.fileName;
    case DialogName::firstGiven: return firstName;
    case DialogName::secondGiven: return secondName;
    }
    return {};
}

void writeDialogLine(Program& program, const DialogLine& line, std::string_view name) {
    Console& console = program.console;
    if (line.name == DialogName::none) return console.writeLine(line.before);
    // A name is the user's text: its bytes show as glyphs, never act.
    if (!line.before.empty()) {
        console.writeText(line.before);
        return console.writeLine(name, ControlCodes::showGlyphs);
    }
    // The name goes out without a line end so that `after` continues on the same row; writeLine
    // then ends it.
    console.writeText(name, ControlCodes::showGlyphs);
    console.writeLine(line.after);
}

}  // namespace

void showDialog(Program& program, const Dialog& dialog, std::string_view firstName, std::string_view secondName) {
    Console& console = program.console;
    if (dialog.bell == DialogBell::beforeBox) console.beep();
    switch (dialog.drawing) {
    case DialogDrawing::box: drawMessageBox(program); break;
    case DialogDrawing::clearedScreenThenBox:
        // Removes whatever a command wrote on the screen while it ran.
        console.clearTextWindow();
        // redrawEditArea also sets the window's cursor column to 1 and may move its top line, so a
        // dialog drawn this way changes the editing position as well as the screen. The box has to
        // come after it, or the redraw would wipe it out.
        redrawEditArea(program);
        drawMessageBox(program);
        break;
    // Without the message box, the black on light grey that the lines are written in has to be set
    // here.
    case DialogDrawing::ownRows: console.setColours(0, 7); break;
    }
    if (dialog.bell == DialogBell::afterBox) console.beep();

    bool first = true;
    for (const DialogLine& line : dialog.lines) {
        // Hiding on the first move is enough, since the later moves leave the cursor's visibility
        // unchanged.
        const bool hide = first && dialog.hidesCursor;
        console.moveCursor(line.row, line.column, hide ? CursorVisibility::hidden : CursorVisibility::unchanged);
        writeDialogLine(program, line, nameFor(program, line.name, firstName, secondName));
        first = false;
    }
}

}  // namespace kalventor
