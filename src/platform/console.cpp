/*
 * Turns text and control codes into cells of a screen held in memory and shows that screen to the
 * device later. Written bytes pass through put, which acts on a control code or stores a glyph,
 * while lineEnd chooses between stepping down and scrolling the text window. Visible changes raise
 * the screen's version; present compares it with the version last shown, so several writes reach
 * the device as one update. Key reads and waits present first, so the user sees the current screen
 * before answering.
 */
#include "platform/console.h"

#include <algorithm>

#include "platform/dos_error.h"

namespace kalventor {

namespace {

constexpr int tabStop = 8;

[[noreturn]] void illegalFunctionCall() { throw DosError(ErrorCode::illegalFunctionCall); }

}  // namespace

Console::Console(ConsoleDevice& device) : device_(device) {
    for (auto& row : screen_.cells) row.fill(Cell{' ', screen_.attribute});
}

void Console::setTextWindow(int top, int bottom) {
    if (top < 1 || bottom > Screen::rows || top > bottom) illegalFunctionCall();
    screen_.windowTop = top;
    screen_.windowBottom = bottom;
    screen_.cursor.row = top;
    screen_.cursor.column = 1;
    changed();
}

// Rows outside the window keep their cells, so row 25 survives a clear of a shorter window.
void Console::clearTextWindow() {
    for (int row = screen_.windowTop; row <= screen_.windowBottom; ++row) clearRow(row);
    screen_.cursor.row = screen_.windowTop;
    screen_.cursor.column = 1;
    changed();
}

void Console::moveCursor(int row, int column, CursorVisibility visibility) {
    // The cursor may stand below a window that ends above row 25.
    const bool rowAllowed = (row >= screen_.windowTop && row <= screen_.windowBottom) || row == Screen::rows;
    if (!rowAllowed || column < 1 || column > Screen::columns) illegalFunctionCall();
    screen_.cursor.row = row;
    screen_.cursor.column = column;
    if (visibility != CursorVisibility::unchanged) screen_.cursor.visible = visibility == CursorVisibility::shown;
    changed();
}

void Console::setCursorShape(int startLine) {
    screen_.cursor.startLine = startLine;
    changed();
}

void Console::setColours(int foreground, int background) {
    if (foreground < 0 || foreground > 31 || background < 0 || background > 15) illegalFunctionCall();
    // The version stays as it is: the attribute affects only cells written or cleared from now on,
    // so there is nothing new to show.
    screen_.attribute = attributeFor(foreground, background);
}

ConsoleState Console::saveState() const noexcept {
    return ConsoleState{screen_.windowTop, screen_.windowBottom, screen_.attribute, screen_.cursor};
}

void Console::restoreState(const ConsoleState& state) {
    const Cursor& cursor = state.cursor;
    if (state.windowTop < 1 || state.windowBottom > Screen::rows || state.windowTop > state.windowBottom)
        illegalFunctionCall();
    const bool rowAllowed =
        (cursor.row >= state.windowTop && cursor.row <= state.windowBottom) || cursor.row == Screen::rows;
    if (!rowAllowed || cursor.column < 1 || cursor.column > Screen::columns + 1) illegalFunctionCall();
    screen_.windowTop = state.windowTop;
    screen_.windowBottom = state.windowBottom;
    screen_.attribute = state.attribute;
    screen_.cursor = cursor;
    changed();
}

void Console::writeText(std::string_view text, ControlCodes controls) {
    // A string that does not fit in the rest of its row, and does not start
    // in column 1, begins on the next row.
    const auto room = static_cast<std::size_t>(Screen::columns + 1 - screen_.cursor.column);
    // At column 75 there is room for 6 bytes, so a 7-byte text starts on the next row. Control
    // codes count towards that length too.
    if (text.size() > room && screen_.cursor.column != 1) lineEnd();
    for (const char ch : text) put(static_cast<std::uint8_t>(ch), controls);
    changed();
}

void Console::writeLine(std::string_view text, ControlCodes controls) {
    writeText(text, controls);
    lineEnd();
    changed();
}

void Console::put(std::uint8_t ch, ControlCodes controls) {
    if (controls == ControlCodes::showGlyphs) return putGlyph(ch);
    auto& cursor = screen_.cursor;
    switch (ch) {
    case 7: beep(); return;
    case 9:
        // At least one blank is written: a tab in column 8 ends in column 9, and one in column 9
        // ends in column 17.
        do putGlyph(' ');
        while ((cursor.column - 1) % tabStop != 0 && cursor.column <= Screen::columns);
        return;
    case 10:
    case 13: lineEnd(); return;
    case 11:
        cursor.row = screen_.windowTop;
        cursor.column = 1;
        return;
    case 12: clearTextWindow(); return;
    case 28: cursor.column = std::min(cursor.column + 1, Screen::columns); return;
    // The pending column 81 counts as 80 first, so moving left from it lands in 79.
    case 29: cursor.column = std::max(std::min(cursor.column, Screen::columns) - 1, 1); return;
    case 30: cursor.row = std::max(cursor.row - 1, screen_.windowTop); return;
    // The inner max keeps a cursor on row 25 below a shorter window where it is, instead of
    // pulling it up into the window.
    case 31: cursor.row = std::min(cursor.row + 1, std::max(screen_.windowBottom, cursor.row)); return;
    default: putGlyph(ch); return;
    }
}

void Console::putGlyph(std::uint8_t ch) {
    auto& cursor = screen_.cursor;
    // Wrapping waits for the next glyph, so filling column 80 of the window's bottom row does not
    // scroll by itself.
    if (cursor.column > Screen::columns) lineEnd();  // the pending column 81
    screen_.at(cursor.row, cursor.column) = Cell{ch, screen_.attribute};
    ++cursor.column;
}

void Console::lineEnd() {
    auto& cursor = screen_.cursor;
    cursor.column = 1;
    if (cursor.row == screen_.windowBottom)
        scrollWindowUp();
    else if (cursor.row < screen_.windowBottom)
        ++cursor.row;
    // Below the window (row 25 under a shorter window) the row stays.
}

void Console::scrollWindowUp() {
    // Rows count from 1 and cells from 0, so cells[row] is the row below. Going downwards, each
    // row is copied up before it is overwritten; a one-row window is only cleared.
    for (int row = screen_.windowTop; row < screen_.windowBottom; ++row)
        screen_.cells[row - 1] = screen_.cells[row];
    clearRow(screen_.windowBottom);
}

void Console::clearRow(int row) { screen_.cells[row - 1].fill(Cell{' ', screen_.attribute}); }

void Console::present() {
    if (presentedVersion_ == screen_.version) return;
    device_.present(screen_);
    presentedVersion_ = screen_.version;
}

std::string Console::pollKey() {
    present();
    return device_.takeKey();
}

void Console::waitForInput() {
    present();
    device_.waitForInput();
}

std::string Console::nextKey() {
    for (;;) {
        std::string key = pollKey();
        if (!key.empty()) return key;
        // pollKey has just presented the screen, so the device is asked directly.
        device_.waitForInput();
    }
}

void Console::waitKeyPress(int seconds) {
    present();
    device_.waitKeyPress(seconds);
}

void Console::beep() { device_.beep(); }

}  // namespace kalventor
