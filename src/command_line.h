#pragma once

#include <optional>

namespace kalventor {

// The command line, answered before anything else starts: --help and
// --version print and end the program with 0; --check [DRIVE] runs the boot
// check and ends with its status (see runBootCheck); any other argument is a usage
// error (2); so is standard input or output that is not a terminal, which
// the full-screen editor cannot draw on. nullopt: no arguments, go on.
std::optional<int> answerCommandLine(int argc, char** argv);

}  // namespace kalventor
