/*
 * Finds a code's text by a linear search of a fixed table and joins number and text into the
 * exception's what(), so code 53 reads "53 File not found".
 */
#include "platform/dos_error.h"

#include <array>
#include <string>
#include <utility>

namespace kalventor {

namespace {

// The size is written out and must grow with the table: too many entries fail to compile, while
// too few leave pairs of code 0 with empty text.
constexpr std::array<std::pair<ErrorCode, std::string_view>, 19> messages{{
    {ErrorCode::illegalFunctionCall, "Illegal function call"},
    {ErrorCode::outOfMemory, "Out of memory"},
    {ErrorCode::deviceTimeout, "Device timeout"},
    {ErrorCode::deviceFault, "Device fault"},
    {ErrorCode::outOfPaper, "Out of paper"},
    {ErrorCode::badFileNameOrNumber, "Bad file name or number"},
    {ErrorCode::fileNotFound, "File not found"},
    {ErrorCode::fileAlreadyOpen, "File already open"},
    {ErrorCode::deviceIoError, "Device I/O error"},
    {ErrorCode::diskFull, "Disk full"},
    {ErrorCode::inputPastEndOfFile, "Input past end of file"},
    {ErrorCode::badFileName, "Bad file name"},
    {ErrorCode::tooManyFiles, "Too many files"},
    {ErrorCode::deviceUnavailable, "Device unavailable"},
    {ErrorCode::permissionDenied, "Permission denied"},
    {ErrorCode::diskNotReady, "Disk not ready"},
    {ErrorCode::diskMediaError, "Disk-media error"},
    {ErrorCode::pathFileAccessError, "Path/File access error"},
    {ErrorCode::pathNotFound, "Path not found"},
}};

}  // namespace

// The view is of a string literal, so it stays valid for the whole run.
std::string_view errorMessage(ErrorCode code) noexcept {
    for (const auto& [known, text] : messages)
        if (known == code) return text;
    return "Unprintable error";
}

// The base is built before code_, so its text is made from the parameter.
DosError::DosError(ErrorCode code)
    : std::runtime_error(std::to_string(static_cast<int>(code)) + " " + std::string(errorMessage(code))),
      code_(code) {}

}  // namespace kalventor
