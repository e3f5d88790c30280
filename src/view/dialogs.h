#pragma once

#include <span>
#include <string_view>

namespace kalventor {

struct Program;

// How a dialog is put on the screen before its lines.
enum class DialogDrawing {
    box,                    // the message box
    clearedScreenThenBox,   // the text window cleared and the edit area redrawn, then the box
    ownRows,                // no box: only the colours of the box (the Delete confirmation)
};

// Where a dialog sounds the bell.
enum class DialogBell { none, afterBox, beforeBox };

// A name that a dialog line shows beside its fixed text: the document's, or
// the first or second name that the caller gives showDialog.
enum class DialogName { none, fileName, firstGiven, secondGiven };

// One line of a dialog: at (row, column), `before`, then the name (if any),
// then `after`. A line with a name is written in two pieces, the first
// without a line end, so a long name pushes what follows onto the next row.
struct DialogLine {
    int row;
    int column;
    std::string_view before;
    DialogName name = DialogName::none;
    std::string_view after = {};
};

struct Dialog {
    DialogDrawing drawing;
    DialogBell bell;
    std::span<const DialogLine> lines;
    // The move to the first line hides the cursor; the Delete confirmation
    // leaves it as it was.
    bool hidesCursor = true;
};

// Every dialog of the file commands.
namespace dialogs {
extern const Dialog backupOffer;
extern const Dialog copyComplete;
extern const Dialog saveBeforeExit;
extern const Dialog deleteConfirmation;
extern const Dialog undoSelection;
extern const Dialog fileNotFound;
extern const Dialog badFileName;
extern const Dialog otherFileError;
extern const Dialog printerNotReady;
extern const Dialog writeError;
extern const Dialog fileTooLong;   // more than 60 lines
extern const Dialog fileTooLarge;  // over 8 MiB
extern const Dialog notTextFile;
extern const Dialog saveBeforeLoad;
extern const Dialog copyFailed;          // names: the copy's target, its source
extern const Dialog changedSinceLoaded;
extern const Dialog existsAlready;
}  // namespace dialogs

// Draws a dialog: its box (or rows), its bell and its lines, in black on
// light grey, which stay the colours in force. The given names are those
// its lines show beside the document's (the backup offer's backup name, a
// failed copy's target and source).
void showDialog(Program& program, const Dialog& dialog, std::string_view firstName = {},
                std::string_view secondName = {});

}  // namespace kalventor
