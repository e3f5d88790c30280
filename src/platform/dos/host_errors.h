#pragma once

#include "platform/dos_error.h"

namespace kalventor::dos {

// What the program was doing when the host refused: the same host error means
// different things to DOS in different places (a missing entry is a missing
// file when opening, a missing directory when walking a path).
enum class HostOperation {
    openingDrive,     // the drive's own directory
    walkingPath,      // a directory on the way to a name
    openingToRead,
    openingToWrite,   // the check of the old file and the creation of the new one
    writing,          // writes, flush, replacing the old file
    reading,
    deleting,
    printing,
    startingCommand,
};

// The DOS code for a host errno in that operation. Every errno has a code:
// those the table does not list take the operation's fallback.
ErrorCode dosErrorFor(int hostError, HostOperation operation) noexcept;

// Throws DosError(dosErrorFor(hostError, operation)).
[[noreturn]] void throwHostError(int hostError, HostOperation operation);

}  // namespace kalventor::dos
