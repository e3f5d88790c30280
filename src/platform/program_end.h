#pragma once

#include <string>

namespace kalventor {

// Thrown when the program must end from outside: a terminating signal
// (SIGTERM, SIGHUP, ...) or a terminal that has gone away (reported as
// SIGHUP). It unwinds every mode, so every destructor runs; `main` gives the
// terminal back and then ends the process as `signal`'s default action would.
struct ProgramEnd {
    int signal;
    // A line for standard error once the terminal is the user's again (where
    // unsaved edits went); set on the way out, empty when there is none.
    std::string notice = {};
};

}  // namespace kalventor
