#pragma once

// The wide-character interface of ncursesw, without the macros that would
// clash with member names (erase, clear, move, ...). Every file of the
// device that calls curses includes it through here, so all see one
// interface.
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>
