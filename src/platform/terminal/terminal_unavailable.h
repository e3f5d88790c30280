#pragma once

#include <stdexcept>

namespace kalventor {

// Thrown by TerminalDevice's constructor when there is no terminal to run in:
// standard input or output is not a tty, or TERM is unset, unknown or names
// a terminal that cannot place the cursor (dumb). The
// message says which, in words for the user.
struct TerminalUnavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace kalventor
