/*
 * Queries terminfo through the library's global cur_term, which the type check replaces for a
 * moment and the string lookup reads as it stands.
 */
#include "platform/terminal/terminfo.h"

#include <curses.h>
#include <term.h>

#include <cstring>

namespace kalventor::terminal {

bool terminalTypeUsable(const char* type, int fd) {
    TERMINAL* const previous = cur_term;
    int status = 0;
    if (setupterm(type, fd, &status) != OK) {
        set_curterm(previous);
        return false;
    }
    const bool placesCursor = !terminfoString("cup").empty();
    // set_curterm returns the entry just loaded, so that one is freed while the previous one
    // becomes current again.
    del_curterm(set_curterm(previous));
    return placesCursor;
}

std::string terminfoString(const char* name) {
    const char* value = tigetstr(name);
    // tigetstr answers -1 for a name that is no string capability and null for one the terminal
    // lacks.
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    std::string text;
    for (const char* p = value; *p != '\0'; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            if (const char* end = std::strchr(p, '>')) {
                p = end;
                continue;
            }
        }
        text += *p;
    }
    return text;
}

}  // namespace kalventor::terminal
