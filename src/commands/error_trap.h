#pragma once

#include "platform/dos_error.h"
#include "program/error_handler.h"
#include "program/mode.h"

namespace kalventor {

struct Program;

// Arms `handler` for the next failure (see ErrorHandler).
void armErrorHandler(Program& program, ErrorHandler handler) noexcept;

// Runs the armed handler for a failure that abandoned a command: whatever
// file the command left open is let go first (a file being written is
// discarded and the old one stays as it was). Returns the restart point at
// which the handler continues. With no handler armed the failure is
// rethrown: nothing here can report it.
Mode handleFailure(Program& program, ErrorCode code);

}  // namespace kalventor
