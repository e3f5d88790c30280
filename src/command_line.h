#pragma once

#include <variant>

#include "start_argument.h"

namespace kalventor {

// The command line, answered before anything else starts: --help and
// --version print and end the program with 0; --check [DRIVE] runs the boot
// check and ends with its status (see runBootCheck); a DRIVE or FILE gives
// the editor's starting point (see startingPointOf), or one line on standard
// error and 2 when it cannot be one. More arguments, or an option not listed,
// are a usage error (2); so is standard input or output that is not a
// terminal, which the full-screen editor cannot draw on. An exit status, or
// where the editor starts.
std::variant<int, StartingPoint> readCommandLine(int argc, char** argv);

}  // namespace kalventor
