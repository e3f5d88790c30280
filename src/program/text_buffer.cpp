/*
 * Holds a document both as a table of line strings and as a grid of optional character cells.
 * setLine and setCell change one side only; fillCellsFromLine and rebuildLineFromCells carry the
 * content across. Lines beyond the table wait in a tail, which refills the last entry when a line
 * is deleted.
 */
#include "program/text_buffer.h"

#include <stdexcept>

namespace kalventor {

namespace {

void checkLine(int index) {
    if (index < 1 || index > overflowLine) throw std::out_of_range("line table index " + std::to_string(index));
}

void checkColumn(int column, int last) {
    if (column < 1 || column > last) throw std::out_of_range("cell column " + std::to_string(column));
}

}  // namespace

std::string trimTrailingBlanks(std::string text) {
    // For a text of blanks alone the search gives npos, and npos + 1 wraps to 0, so everything is
    // erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

const std::string& TextBuffer::line(int index) const {
    checkLine(index);
    return lines_[index];
}

void TextBuffer::setLine(int index, std::string text) {
    checkLine(index);
    lines_[index] = std::move(text);
}

CellContent TextBuffer::cell(int line, int column) const {
    checkLine(line);
    checkColumn(column, gridColumns);
    return cells_[line][column];
}

void TextBuffer::setCell(int line, int column, CellContent content) {
    checkLine(line);
    checkColumn(column, lineWidth);
    cells_[line][column] = content;
}

void TextBuffer::fillCellsFromLine(int index) {
    checkLine(index);
    const std::string& text = lines_[index];
    for (int column = 1; column <= lineWidth; ++column)
        cells_[index][column] =
            column <= static_cast<int>(text.size()) ? CellContent{text[column - 1]} : std::nullopt;
}

void TextBuffer::rebuildLineFromCells(int index, int firstColumn, int lastColumn) {
    checkLine(index);
    checkColumn(firstColumn, lineWidth);
    checkColumn(lastColumn, lineWidth);
    std::string text;
    for (int column = firstColumn; column <= lastColumn; ++column) {
        CellContent& content = cells_[index][column];
        // An unset cell becomes a real blank in the grid too, not just in the line.
        if (!content) content = ' ';
        text += *content;
    }
    // The cells stand for characters 1-80 only when they start at column 1.
    std::string& line = lines_[index];
    // A full-width rebuild of a longer line replaces characters 1-80 and keeps the rest. The
    // blanks are not trimmed here, as they hold the characters after them in place.
    if (firstColumn == 1 && lastColumn == lineWidth && line.size() > lineWidth)
        line.replace(0, lineWidth, text);
    else
        line = trimTrailingBlanks(std::move(text));
}

void TextBuffer::pullCharacterIntoLastColumn(int index) {
    checkLine(index);
    std::string& line = lines_[index];
    if (line.size() <= lineWidth) return;
    // Index lineWidth is character 81, counted from 0. It moves into cell 80 and leaves the
    // string, so the old 82nd is next in turn; the string's own character 80 stays until the line
    // is rebuilt from the cells.
    cells_[index][lineWidth] = line[lineWidth];
    line.erase(lineWidth, 1);
}

bool TextBuffer::runsPastLastColumn(int index) const { return line(index).size() > lineWidth; }

void TextBuffer::fillCellsFromAllLines() {
    for (int index = firstDocumentLine; index <= lastDocumentLine; ++index) fillCellsFromLine(index);
}

void TextBuffer::clearLineTable() {
    for (auto& text : lines_) text.clear();
    dropLinesPastDocument();
}

void TextBuffer::deleteLine(int index) {
    checkLine(index);
    // Moves entries up from the top, so each is read before it is overwritten. The cells are not
    // touched.
    for (int at = index; at < overflowLine; ++at) lines_[at] = std::move(lines_[at + 1]);
    lines_[overflowLine] = tail_.takeFirst();
}

void TextBuffer::keepLinesPastDocument(DocumentTail tail) {
    tail_ = std::move(tail);
    // Set even for an empty tail, because entry 63 alone may be a line to save.
    keepsLinesPast_ = true;
}

void TextBuffer::dropLinesPastDocument() noexcept {
    tail_.clear();
    keepsLinesPast_ = false;
}

void TextBuffer::clearCellGrid() {
    for (auto& row : cells_) row.fill(std::nullopt);
}

}  // namespace kalventor
