#pragma once

namespace kalventor {

// The handler that receives the next failure of a file, printer or
// command-interpreter operation. Nothing is armed at start-up; arming
// replaces the previous choice and nothing ever disarms. A load arms
// onLoadError, the file-error handler that also gives a document whose load
// failed the name of the file its lines are from.
enum class ErrorHandler { none, onFileError, onLoadError, onWriteError, onPrinterError };

}  // namespace kalventor
