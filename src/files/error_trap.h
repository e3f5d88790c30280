#pragma once

#include "app/mode.h"
#include "platform/dos_error.h"

namespace kalventor {

struct Program;

// The handler that receives the next failure of a file, printer or
// command-interpreter operation. Nothing is armed at start-up; arming
// replaces the previous choice and nothing ever disarms.
enum class ErrorHandler { none, onFileError, onWriteError, onPrinterError };

void armErrorHandler(Program& program, ErrorHandler handler) noexcept;

// Runs the armed handler for a failure that abandoned a command: whatever
// file the command left open is let go first (a file being written is
// discarded and the old one stays as it was). Returns the restart point at
// which the handler continues. With no handler armed the failure is
// rethrown: nothing here can report it.
Mode handleFailure(Program& program, ErrorCode code);

}  // namespace kalventor
