#pragma once

#include <stdexcept>
#include <string_view>

namespace kalventor {

// The DOS error numbers that the platform services report. A failing service
// call never returns: it throws DosError, and the program's top loop hands the
// code to whichever error handler the current command armed.
enum class ErrorCode : int {
    illegalFunctionCall = 5,
    outOfMemory = 7,
    deviceTimeout = 24,
    deviceFault = 25,
    outOfPaper = 27,
    badFileNameOrNumber = 52,
    fileNotFound = 53,
    fileAlreadyOpen = 55,
    deviceIoError = 57,
    diskFull = 61,
    inputPastEndOfFile = 62,
    badFileName = 64,
    tooManyFiles = 67,
    deviceUnavailable = 68,
    permissionDenied = 70,
    diskNotReady = 71,
    diskMediaError = 72,
    pathFileAccessError = 75,
    pathNotFound = 76,
};

// The message DOS shows for a code, e.g. "File not found" for 53.
std::string_view errorMessage(ErrorCode code) noexcept;

class DosError : public std::runtime_error {
public:
    explicit DosError(ErrorCode code);
    ErrorCode code() const noexcept { return code_; }

private:
    ErrorCode code_;
};

}  // namespace kalventor
