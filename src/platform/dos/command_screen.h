#pragma once

#include <string>
#include <string_view>

#include "platform/console.h"

namespace kalventor::dos {

// Shows a command's output on the console as DOS shows it: at the cursor,
// free to scroll the whole screen. CR LF and a lone LF are one line end, a
// lone CR returns to column 1, other controls act as the console makes them.
// The text is UTF-8 from the host, shown in code page 437.
//
// finish() (or destruction, when the output ends with an exception) gives the
// caller back its text window, with the cursor where the output ended; when
// that is below the window, the cursor takes a line end there: row 25,
// column 1, the only row below a window where it may stand.
class CommandScreen {
public:
    explicit CommandScreen(Console& console);
    CommandScreen(const CommandScreen&) = delete;
    CommandScreen& operator=(const CommandScreen&) = delete;
    ~CommandScreen();

    void write(std::string_view utf8);
    void finish();

private:
    void put(char byte);
    void restore();

    Console& console_;
    int windowTop_;
    int windowBottom_;
    std::string pendingUtf8_;
    bool crPending_ = false;
    bool restored_ = false;
};

// Puts the cursor at (row, column) of the current window; column 81 is the
// pending column after a write into column 80, kept as it was.
void placeCursor(Console& console, int row, int column);

}  // namespace kalventor::dos
