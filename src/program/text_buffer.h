#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "program/document_tail.h"

namespace kalventor {

inline constexpr int fieldLine = 2;           // entry that holds the file-name field
inline constexpr int firstDocumentLine = 3;   // first document line
inline constexpr int lastDocumentLine = 62;   // last document line
inline constexpr int overflowLine = 63;       // last entry of the table
inline constexpr int lineWidth = 80;          // character columns of a line
inline constexpr int gridColumns = lineWidth + 1;  // column 81: the always-empty right neighbour of 80

// A cell of the grid: empty, or one character. Empty and blank both read as
// a blank in the line's text.
using CellContent = std::optional<char>;

// One string per line table index 1-63; [0] is not used.
using LineTable = std::array<std::string, overflowLine + 1>;
// One cell per line table index and column 1-81; row and column 0 are not used.
using CellGrid = std::array<std::array<CellContent, gridColumns + 1>, overflowLine + 1>;

// The document twice over: the line table, its master form (shown, saved,
// printed), and the cell grid, one cell per column, in which the editing keys
// work. Indexes are 1-based like the screen.
//
// Invariants kept by the editor: the cursor line's cells hold exactly its
// first 80 characters while a key is awaited; a rebuilt document line has at
// most 80 characters and never ends in a blank. The one exception is a line
// loaded longer than 80 characters: while it stays longer, a rebuild keeps
// its text past column 80 (and the blanks of its 80 cells) as they are, so
// that no edit ever drops what the screen does not show.
//
// A document read from a file of more than 60 lines keeps the lines past
// its 60: the 61st in entry 63, as always, and every later one, unseen, in
// its tail, which continues the table (Ctrl-D pulls the tail's first line
// up into entry 63) and which a save writes back after entry 63.
class TextBuffer {
public:
    const std::string& line(int index) const;
    void setLine(int index, std::string text);
    const LineTable& lines() const noexcept { return lines_; }

    CellContent cell(int line, int column) const;
    // Columns 1-80 only: nothing is ever stored into column 81.
    void setCell(int line, int column, CellContent content);

    // Row `index` of the grid takes the first 80 characters of the entry;
    // the cells past its end become empty.
    void fillCellsFromLine(int index);
    // The entry becomes the cells first..last, empty cells turned into
    // blanks (in the grid too), trailing blanks removed. A document line
    // longer than 80 characters instead becomes its 80 cells as they are
    // followed by its text from character 81 on, unchanged.
    void rebuildLineFromCells(int index, int firstColumn, int lastColumn);
    // For Del at the end of a line longer than 80 characters: cell 80 takes
    // character 81, which leaves the text past column 80. The next rebuild
    // then joins the two again, one character shorter.
    void pullCharacterIntoLastColumn(int index);
    // True when the entry has text past column 80 (only a loaded file makes one).
    bool runsPastLastColumn(int index) const;
    // Every document line's cells from its entry; entries 1, 2 and 63 are not loaded.
    void fillCellsFromAllLines();
    // Every entry empty, and nothing kept past the table.
    void clearLineTable();
    void clearCellGrid();

    // Ctrl-D: entries `index` to 62 each take the next one's text; entry 63
    // takes the tail's first line, or becomes empty when there is none.
    void deleteLine(int index);

    // Marks the document as read from a file of more than 60 lines, whose
    // lines after the 61st are `tail`.
    void keepLinesPastDocument(DocumentTail tail);
    // Whether it was: entry 63 and the tail are then the document's too.
    bool keepsLinesPastDocument() const noexcept { return keepsLinesPast_; }
    const DocumentTail& tail() const noexcept { return tail_; }
    // The document ends at line 62 again; entry 63 stays, not written.
    void dropLinesPastDocument() noexcept;

private:
    LineTable lines_{};
    CellGrid cells_{};
    DocumentTail tail_{};
    bool keepsLinesPast_ = false;
};

// Removes trailing blanks (code 32 only).
std::string trimTrailingBlanks(std::string text);

}  // namespace kalventor
