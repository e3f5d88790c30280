/*
 * Feeds a program's output to the console byte by byte, with the text window opened to the whole
 * screen meanwhile. write() decodes UTF-8 into code page 437 and passes each byte to put(), which
 * settles line ends. Two things carry over between calls: an unfinished UTF-8 sequence and a CR
 * whose successor is not yet known. finish() flushes both before restore() gives the window back,
 * while the destructor only restores.
 */
#include "platform/dos/command_screen.h"

#include "platform/dos/cp437_names.h"

namespace kalventor::dos {

namespace {

void setColoursOf(Console& console, std::uint8_t attribute) {
    console.setColours(foregroundOf(attribute), backgroundOf(attribute));
}

}  // namespace

void placeCursor(Console& console, int row, int column) {
    if (column <= Screen::columns) return console.moveCursor(row, column);
    // The console has no call that sets the pending column: write the last
    // cell again, as it is, which leaves the cursor pending after it.
    console.moveCursor(row, Screen::columns);
    const Cell cell = console.screen().at(row, Screen::columns);
    const std::uint8_t attribute = console.screen().attribute;
    setColoursOf(console, cell.attr);
    console.writeText(std::string(1, static_cast<char>(cell.ch)), ControlCodes::showGlyphs);
    setColoursOf(console, attribute);
}

CommandScreen::CommandScreen(Console& console)
    : console_(console), windowTop_(console.screen().windowTop), windowBottom_(console.screen().windowBottom) {
    const Cursor cursor = console_.screen().cursor;
    console_.setTextWindow(1, Screen::rows);
    placeCursor(console_, cursor.row, cursor.column);
}

CommandScreen::~CommandScreen() {
    try {
        restore();
    } catch (...) {
        // Only a broken console refuses a whole-screen position; nothing to add.
    }
}

void CommandScreen::write(std::string_view utf8) {
    for (const char byte : textFromUtf8(utf8, pendingUtf8_)) put(byte);
}

// A CR is held until the next byte shows what it meant, even across two write() calls: CR LF ends
// one line, while "ab" CR "c" leaves "cb".
void CommandScreen::put(char byte) {
    if (crPending_) {
        crPending_ = false;
        if (byte == '\n') {
            console_.writeLine("");
            return;
        }
        console_.moveCursor(console_.screen().cursor.row, 1);
    }
    switch (byte) {
    case '\r': crPending_ = true; return;
    case '\n': console_.writeLine(""); return;
    default: console_.writeText(std::string_view(&byte, 1)); return;
    }
}

void CommandScreen::finish() {
    // No more bytes will complete this sequence, so its bytes are shown as they are.
    for (const char byte : pendingUtf8_) put(byte);
    pendingUtf8_.clear();
    if (crPending_) {
        crPending_ = false;
        console_.moveCursor(console_.screen().cursor.row, 1);
    }
    restore();
}

void CommandScreen::restore() {
    if (restored_) return;
    // Set before the console calls, so that the destructor does not try again after one of them
    // throws.
    restored_ = true;
    const Cursor end = console_.screen().cursor;
    console_.setTextWindow(windowTop_, windowBottom_);
    // With a window of rows 5 to 20, an end at row 22 gives row 25, column 1; an end at row 3
    // gives row 5 with its column kept.
    if (end.row > windowBottom_)
        console_.moveCursor(Screen::rows, 1);
    else
        placeCursor(console_, end.row < windowTop_ ? windowTop_ : end.row, end.column);
}

}  // namespace kalventor::dos
