/*
 * Reads the cells of a Screen back as text, colours and letter grids, for tests to compare or
 * print when they fail. Rows and columns count from 1 throughout. rowText and trimmedRow get their
 * characters through textAt, and spanHasColours its answer through coloursAt, while attributeGrid
 * and dump walk the whole screen themselves.
 */
#include "screen_text.h"

#include <algorithm>
#include <cstdio>

namespace kalventor::testing {

std::string padded(std::string text) {
    // Longer text is cut at the row's width as well, so the result has the length of a row either
    // way.
    text.resize(Screen::columns, ' ');
    return text;
}

std::string rowText(const Screen& screen, int row) { return textAt(screen, row, 1, Screen::columns); }

std::string textAt(const Screen& screen, int row, int column, int length) {
    std::string text;
    // Columns past the right edge are dropped, so the result can be shorter than length: column 78
    // with length 5 gives three characters.
    for (int c = column; c < column + length && c <= Screen::columns; ++c)
        text += static_cast<char>(screen.at(row, c).ch);
    return text;
}

std::string trimmedRow(const Screen& screen, int row) {
    std::string text = rowText(screen, row);
    // On a blank row the search gives npos, and adding 1 wraps it to 0, so the whole text is
    // erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

Colours coloursAt(const Screen& screen, int row, int column) {
    const std::uint8_t attr = screen.at(row, column).attr;
    return Colours{foregroundOf(attr), backgroundOf(attr)};
}

bool spanHasColours(const Screen& screen, int row, int column, int length, Colours colours) {
    // Unlike textAt this does not stop at the right edge, so the caller keeps the span within the
    // row. A length of 0 gives true.
    for (int c = column; c < column + length; ++c)
        if (!(coloursAt(screen, row, c) == colours)) return false;
    return true;
}

std::vector<std::string> attributeGrid(const Screen& screen, const std::map<std::uint8_t, char>& legend) {
    std::vector<std::string> grid;
    for (int row = 1; row <= Screen::rows; ++row) {
        std::string line;
        for (int c = 1; c <= Screen::columns; ++c) {
            const auto found = legend.find(screen.at(row, c).attr);
            line += found == legend.end() ? '?' : found->second;
        }
        grid.push_back(line);
    }
    return grid;
}

std::string dump(const Screen& screen, bool withColours) {
    std::string out = "\n";
    char label[16];
    for (int row = 1; row <= Screen::rows; ++row) {
        std::snprintf(label, sizeof label, "%2d |", row);
        out += label;
        for (int c = 1; c <= Screen::columns; ++c) {
            const auto ch = screen.at(row, c).ch;
            out += (ch >= 32 && ch < 127) ? static_cast<char>(ch) : '~';
        }
        out += "|\n";
        // The four blanks match the width of the row label and its bar, so column 1 needs no more.
        // A cursor column beyond the row is marked under the last cell.
        if (screen.cursor.visible && screen.cursor.row == row)
            out += "    " + std::string(std::min(screen.cursor.column, Screen::columns) - 1, ' ') + "^\n";
    }
    if (withColours) {
        for (int row = 1; row <= Screen::rows; ++row) {
            std::snprintf(label, sizeof label, "%2d |", row);
            out += label;
            for (int c = 1; c <= Screen::columns; ++c) {
                std::snprintf(label, sizeof label, "%02x", screen.at(row, c).attr);
                out += label;
            }
            out += "|\n";
        }
    }
    std::snprintf(label, sizeof label, "%d,%d", screen.cursor.row, screen.cursor.column);
    out += std::string("cursor ") + label + (screen.cursor.visible ? " shown" : " hidden") + "\n";
    return out;
}

}  // namespace kalventor::testing
