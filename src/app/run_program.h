#pragma once

#include <optional>
#include <string>

#include "platform/dos_error.h"

namespace kalventor {

struct Program;

// How a run ended: normally (Quit), or by a failure that no error handler
// takes, whose message the caller shows once the terminal is restored.
struct RunResult {
    std::optional<ErrorCode> unhandledError;
};

// Runs the program from start-up until it ends: one mode after another, each
// returning the mode that continues it; `document` (a DOS name), when given,
// is loaded after the title screen. An end from outside (ProgramEnd) passes
// through to the caller.
RunResult runProgram(Program& program, const std::optional<std::string>& document = std::nullopt);

}  // namespace kalventor
