#pragma once

namespace kalventor {

// Thrown when the program must end from outside: a terminating signal
// (SIGTERM, SIGHUP, ...) or a terminal that has gone away (reported as
// SIGHUP). It unwinds every mode, so every destructor runs; `main` gives the
// terminal back and then ends the process as `signal`'s default action would.
struct ProgramEnd {
    int signal;
};

}  // namespace kalventor
