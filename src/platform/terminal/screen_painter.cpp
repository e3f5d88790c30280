#include "platform/terminal/screen_painter.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/cp437.h"
#include "platform/terminal/changed_span.h"
#include "platform/terminal/terminfo.h"
#include "platform/terminal/vga_palette.h"

namespace kalventor::terminal {

ScreenPainter::ScreenPainter(OutputSink& out, std::string_view term, bool utf8) : out_(out), utf8_(utf8) {
    if (has_colors() && start_color() != ERR) {
        colours_ = colourModeFor(COLORS, COLOR_PAIRS);
        pairs_ = colourPairs(colours_);
        pairDefined_.assign(pairs_.size() + 1, false);
        // What curses paints outside the 80 x 25 screen: light grey on black.
        const cchar_t blank = cellFor(Cell{});
        wbkgrndset(stdscr, &blank);
    }
    // curses starts with every cell a space in its own pair 0. Where the
    // model's blank (light grey on black) is drawn so too, the first paint
    // sends only the cells that are not blank.
    const CellStyle blank = styleFor(Cell{}, colours_);
    blankIsCursesOwn_ = blank.pair == 0 && !blank.bold && !blank.dim && !blank.blink && !blank.reverse;
    cursesBlank_ = blankIsCursesOwn_;
    cursorShapeTemplate_ = terminfoString("Ss");
    cursorShapes_ = !cursorShapeTemplate_.empty() || knownToTakeCursorShape(term);
}

std::string_view ScreenPainter::modesToUndo() const noexcept {
    // DECSCUSR 0 gives the terminal its own configured shape back; terminfo's
    // Se names one fixed shape (tmux-256color: a steady block) instead.
    return shownShape_ != CursorShape::terminalDefault ? "\x1b[0 q" : "";
}

bool ScreenPainter::terminalTooSmall() noexcept { return LINES < Screen::rows || COLS < Screen::columns; }

bool ScreenPainter::paintAnew() {
    // Terminals rewrap or keep old cells on a resize: paint everything anew.
    clearok(curscr, TRUE);
    drawnValid_ = false;
    return (haveScreen_ || terminalTooSmall()) && paint();
}

bool ScreenPainter::paint() {
    paintPending_ = false;
    if (terminalTooSmall()) {
        paintSizeNotice();
        return false;
    }
    if (tooSmall_) {
        tooSmall_ = false;
        werase(stdscr);  // to the background, the model's blank
        drawnValid_ = false;
        cursesBlank_ = blankIsCursesOwn_;
    }
    if (!drawnValid_ && cursesBlank_) {
        paintOntoBlank();
        return showCursor();
    }
    // Only the changed span of a row reaches curses: its update then
    // compares and sends no more than that.
    for (int row = 0; row < Screen::rows; ++row) {
        const auto& wanted = shown_.cells[row];
        const auto span = drawnValid_ ? changedSpan(drawn_[row], wanted) : ColumnSpan{0, Screen::columns};
        if (!span) continue;
        putCells(row, span->first, span->count);
        drawn_[row] = wanted;
    }
    drawnValid_ = true;
    return showCursor();
}

// Every cell curses holds is blank: each row's runs of other cells are all
// it needs.
void ScreenPainter::paintOntoBlank() {
    for (int row = 0; row < Screen::rows; ++row) {
        const auto& wanted = shown_.cells[row];
        for (int column = 0; column < Screen::columns;) {
            while (column < Screen::columns && wanted[column] == Cell{}) ++column;
            const int first = column;
            while (column < Screen::columns && wanted[column] != Cell{}) ++column;
            if (column > first) putCells(row, first, column - first);
        }
        drawn_[row] = wanted;
    }
    drawnValid_ = true;
    cursesBlank_ = false;
}

void ScreenPainter::putCells(int row, int first, int count) {
    std::array<cchar_t, Screen::columns> cells;
    const auto& wanted = shown_.cells[row];
    for (int i = 0; i < count; ++i) cells[i] = cellFor(wanted[first + i]);
    mvwadd_wchnstr(stdscr, row, first, cells.data(), count);
}

bool ScreenPainter::showCursor() {
    const Cursor& cursor = shown_.cursor;
    // The pending column 81 shows in column 80.
    wmove(stdscr, cursor.row - 1, std::min(cursor.column, Screen::columns) - 1);
    wnoutrefresh(stdscr);
    if (!cursor.visible) curs_set(0);
    doupdate();
    if (!cursor.visible) return false;
    curs_set(1);
    const CursorShape shape = cursorShapeFor(cursor.startLine);
    return cursorShapes_ && shape != shownShape_ && sendCursorShape(shape);
}

bool ScreenPainter::sendCursorShape(CursorShape shape) {
    const int number = static_cast<int>(shape);
    if (!cursorShapeTemplate_.empty()) {
        const char* sequence = tiparm(cursorShapeTemplate_.c_str(), number);
        if (sequence != nullptr && !out_.send(sequence)) return false;
    } else if (!out_.send("\x1b[" + std::to_string(number) + " q")) {
        return false;
    }
    const bool undoChanged = (shownShape_ == CursorShape::terminalDefault) != (shape == CursorShape::terminalDefault);
    shownShape_ = shape;
    return undoChanged;
}

void ScreenPainter::paintSizeNotice() {
    tooSmall_ = true;
    cursesBlank_ = false;
    werase(stdscr);
    char notice[160];
    std::snprintf(notice, sizeof notice, "KALVENTOR needs a terminal of 80 x 25; this one is %d x %d.", COLS, LINES);
    // Not into the bottom-right corner of a one-line terminal: it would scroll.
    const int room = LINES > 1 ? COLS : COLS - 1;
    mvwaddnstr(stdscr, 0, 0, notice, std::max(room, 0));
    wnoutrefresh(stdscr);
    curs_set(0);
    doupdate();
}

// Pairs are defined when a cell first needs one: a screen uses a handful of
// the 128, and defining each costs curses a search of the pairs it has.
void ScreenPainter::definePair(int number) {
    if (number <= 0 || pairDefined_[number]) return;
    const auto& [pair, foreground, background] = pairs_[number - 1];  // numbered from 1, in order
    if (colours_ == ColourMode::direct) {
        // A direct-colour terminfo entry sends values below 8 as the
        // ANSI colours of the theme: black is sent as 1/1/1 instead.
        auto rgb = [](int colour) { return colour == 0 ? 0x010101 : static_cast<int>(vga::rgb[colour]); };
        init_extended_pair(pair, rgb(foreground), rgb(background));
    } else {
        init_pair(static_cast<short>(pair), vga::ansi[foreground], vga::ansi[background]);
    }
    pairDefined_[number] = true;
}

cchar_t ScreenPainter::cellFor(Cell cell) {
    const CellStyle style = styleFor(cell, colours_);
    definePair(style.pair);
    attr_t attributes = A_NORMAL;
    if (style.bold) attributes |= A_BOLD;
    if (style.dim) attributes |= A_DIM;
    if (style.blink) attributes |= A_BLINK;
    if (style.reverse) attributes |= A_REVERSE;
    const wchar_t text[2] = {utf8_ ? static_cast<wchar_t>(cp437::toUnicode(style.glyph))
                                   : static_cast<wchar_t>(cp437::asciiStandIn(style.glyph)),
                             L'\0'};
    cchar_t out{};
    setcchar(&out, text, attributes, static_cast<short>(style.pair), nullptr);
    return out;
}

}  // namespace kalventor::terminal
