#pragma once

#include <string>

// What the terminfo database says about the terminal, apart from curses'
// own use of it. Kept in a file of its own: <term.h> defines a macro for
// every capability name (columns, lines, ...).
namespace kalventor::terminal {

// Whether the database has an entry for this terminal type and the entry can
// place the cursor (cup): a full-screen program cannot run on a dumb
// terminal. Asked before curses starts, which would otherwise keep memory of
// a failed start.
bool terminalTypeUsable(const char* type, int fd);

// A string capability of the current terminal with its padding ("$<5>")
// taken out; "" when the terminal has none.
std::string terminfoString(const char* name);

}  // namespace kalventor::terminal
