#pragma once

#include <string_view>

#include "platform/dos/command_output.h"
#include "platform/dos/dos_settings.h"

namespace kalventor::dos {

// The longest command line DOS takes: the tail "/C " and the line fill its
// 127-byte command tail.
inline constexpr std::size_t longestCommandLine = 124;

// Runs `line` as COMSPEC /C line (the line one argument, never through a shell;
// the built-in interpreter when COMSPEC is unset, given the program's drive
// mapping), hands its output to `output` piece by piece as it comes, and waits
// for it. Returns its exit status; one that a signal ended is 128 + the
// signal's number. Throws DosError illegalFunctionCall (5) for a line over 124
// characters or a program that cannot be started, outOfMemory (7) when the
// host has no memory for it. When output.checkForEnd() throws, the command is
// ended and the exception goes on.
int runCommandLine(const DosSettings& settings, CommandOutput& output, std::string_view line);

}  // namespace kalventor::dos
