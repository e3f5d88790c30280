#pragma once

namespace kalventor {

// The handler that receives the next failure of a file, printer or
// command-interpreter operation. Nothing is armed at start-up; arming
// replaces the previous choice and nothing ever disarms.
enum class ErrorHandler { none, onFileError, onWriteError, onPrinterError };

}  // namespace kalventor
