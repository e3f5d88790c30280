/*
 * Exercises the two forms in which a TextBuffer holds text: a table of whole lines and a grid of
 * single cells, where a cell may be empty. Neither form follows the other by itself: the fill
 * calls copy lines into cells, and rebuildLineFromCells turns cells back into a line. A test
 * therefore sets a line, fills, edits cells and rebuilds, in that order. Lines and columns count
 * from 1, and the grid has one column more than the lineWidth cells of text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/text_buffer.h"

namespace kalventor {
namespace {

// Cells given as text: '_' stands for an empty cell.
void setCells(TextBuffer& buffer, int line, int firstColumn, const std::string& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i)
        buffer.setCell(line, firstColumn + static_cast<int>(i),
                       cells[i] == '_' ? CellContent{} : CellContent{cells[i]});
}

TEST(TextBuffer, FillLoadsTheFirstEightyCharactersAndEmptiesTheRest) {
    struct Case {
        std::string line;
        int filledUpTo;
    };
    for (const Case& c : {Case{"", 0}, Case{"abc", 3}, Case{std::string(80, 'x'), 80}, Case{std::string(100, 'y'), 80},
                          Case{"  lead", 6}}) {
        TextBuffer buffer;
        // Every cell starts out occupied, so a fill that only wrote the line's own characters
        // would leave z's after its end.
        for (int column = 1; column <= lineWidth; ++column) buffer.setCell(5, column, 'z');  // stale cells
        buffer.setLine(5, c.line);
        buffer.fillCellsFromLine(5);
        for (int column = 1; column <= lineWidth; ++column) {
            // Columns count from 1 and string positions from 0. The condition also keeps the index
            // inside the line: for "abc", column 4 is expected empty and c.line[3] is never read.
            const CellContent expected = column <= c.filledUpTo ? CellContent{c.line[column - 1]} : std::nullopt;
            ASSERT_EQ(buffer.cell(5, column), expected) << "line \"" << c.line << "\", column " << column;
        }
        // The extra column stays empty even for the 100-character line, whose character 81 must
        // not spill into it.
        EXPECT_EQ(buffer.cell(5, gridColumns), std::nullopt);
        EXPECT_EQ(buffer.line(5), c.line) << "the table keeps the whole line";
    }
}

TEST(TextBuffer, RebuildTurnsEmptyCellsIntoBlanksAndDropsTrailingBlanks) {
    struct Case {
        const char* name;
        int firstColumn;
        std::string cells;  // from firstColumn; later cells stay empty
        std::string line;
    };
    const Case cases[] = {
        {"all empty", 1, "", ""},
        {"a hole between letters", 1, "A_B", "A B"},
        {"leading blanks survive", 1, "  C", "  C"},
        {"trailing blanks and empties go", 1, "ab  _ _", "ab"},
        {"other characters are not blanks", 1, "a\t\xff", "a\t\xff"},
        {"a full line", 1, std::string(80, 'q'), std::string(80, 'q')},
        {"the field from column 30", 30, "NAME.BAT", "NAME.BAT"},
        {"the field keeps leading blanks", 30, "  X Y", "  X Y"},
    };
    for (const Case& c : cases) {
        TextBuffer buffer;
        // The junk fills columns 1 to 29 when the field starts at 30. None of it may appear in the
        // rebuilt line, whose first character is the one in firstColumn.
        if (c.firstColumn > 1) setCells(buffer, 2, 1, std::string(c.firstColumn - 1, 'J'));  // junk before the field
        setCells(buffer, 2, c.firstColumn, c.cells);
        buffer.rebuildLineFromCells(2, c.firstColumn, lineWidth);
        EXPECT_EQ(buffer.line(2), c.line) << c.name;
        // A rebuild changes the grid too: empty cells up to lineWidth become blanks, including
        // those whose blanks were trimmed from the line.
        for (int column = c.firstColumn; column <= lineWidth; ++column)
            ASSERT_TRUE(buffer.cell(2, column).has_value()) << c.name << ": column " << column << " is still empty";
    }
}

// A line loaded longer than 80 characters: its cells hold the first 80, and
// a rebuild changes only those, blanks included, never its text past them.
TEST(TextBuffer, ALongLineKeepsItsTextPastColumn80) {
    struct Case {
        const char* name;
        std::string line;
        std::string cells;  // written over the loaded cells from column 1
        bool pull;          // cell 80 takes character 81 before the rebuild
        std::string rebuilt;
    };
    // The blanks in columns 71 to 80 end the grid but not the line, as 20 more characters follow.
    // Trimming them would shift that text left.
    const std::string blanksAt71 = std::string(70, 'a') + std::string(10, ' ') + std::string(20, 'b');
    // With 79 a's and "bZ", the pull replaces b in cell 80 with Z and the line shrinks from 81 to
    // 80 characters. With "bYZ", Y moves in and Z is left as character 81. Trailing blanks are
    // dropped only once nothing remains past column 80, as in the last case, where the pulled
    // character is itself a blank.
    const Case cases[] = {
        {"unchanged cells", blanksAt71, "", false, blanksAt71},
        {"a changed cell", blanksAt71, "X", false, "X" + blanksAt71.substr(1)},
        {"trailing blanks past column 80", std::string(80, 'a') + "   ", "", false, std::string(80, 'a') + "   "},
        {"empty cells become blanks", std::string(85, 'c'), std::string(80, '_'), false, std::string(80, ' ') + "ccccc"},
        {"character 81 pulled in", std::string(79, 'a') + "bZ", "", true, std::string(79, 'a') + "Z"},
        {"pulled in, still longer", std::string(79, 'a') + "bYZ", "", true, std::string(79, 'a') + "YZ"},
        {"down to 80: trailing blanks go", std::string(78, 'a') + "b  ", "", true, std::string(78, 'a') + "b"},
    };
    for (const Case& c : cases) {
        TextBuffer buffer;
        buffer.setLine(3, c.line);
        // The fill has to precede the cell edits, which it would overwrite, and the pull has to
        // precede the rebuild, which writes the shortened line.
        buffer.fillCellsFromAllLines();
        setCells(buffer, 3, 1, c.cells);
        if (c.pull) buffer.pullCharacterIntoLastColumn(3);
        buffer.rebuildLineFromCells(3, 1, lineWidth);
        EXPECT_EQ(buffer.line(3), c.rebuilt) << c.name;
        EXPECT_EQ(buffer.cell(3, gridColumns), std::nullopt) << c.name;
    }
}

TEST(TextBuffer, FillingAllLinesLoadsOnlyTheDocument) {
    TextBuffer buffer;
    // Every line gets text, so an empty first cell afterwards can only mean that the line was not
    // loaded.
    for (int index = 1; index <= overflowLine; ++index) buffer.setLine(index, "L" + std::to_string(index));
    buffer.fillCellsFromAllLines();
    for (const int untouched : {1, fieldLine, overflowLine}) EXPECT_EQ(buffer.cell(untouched, 1), std::nullopt) << untouched;
    for (const int loaded : {firstDocumentLine, 30, lastDocumentLine}) EXPECT_EQ(buffer.cell(loaded, 1), 'L') << loaded;
}

TEST(TextBuffer, ClearingEmptiesEachFormSeparately) {
    TextBuffer buffer;
    buffer.setLine(4, "kept");
    buffer.fillCellsFromLine(4);
    buffer.clearCellGrid();
    EXPECT_EQ(buffer.line(4), "kept");
    EXPECT_EQ(buffer.cell(4, 1), std::nullopt);
    // The grid was just emptied, so it is filled again to show that clearing the table leaves
    // loaded cells alone.
    buffer.fillCellsFromLine(4);
    buffer.clearLineTable();
    EXPECT_EQ(buffer.line(4), "");
    EXPECT_EQ(buffer.cell(4, 1), 'k');
}

TEST(TextBuffer, RefusesIndexesOutsideTheTableAndColumn81) {
    TextBuffer buffer;
    EXPECT_THROW(buffer.line(0), std::out_of_range);
    EXPECT_THROW(buffer.setLine(64, ""), std::out_of_range);
    // The extra column can be read but not written, while one column further even reading throws.
    // Lines are refused on both sides, at 0 and at 64.
    EXPECT_THROW(buffer.setCell(3, gridColumns, 'x'), std::out_of_range);
    EXPECT_THROW(buffer.cell(3, gridColumns + 1), std::out_of_range);
    EXPECT_NO_THROW(buffer.cell(3, gridColumns));
}

}  // namespace
}  // namespace kalventor
