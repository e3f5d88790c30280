#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/dos/dos_settings.h"
#include "platform/dos/host_calls.h"

namespace kalventor::dos {

// The built-in command interpreter's one line: COPY with one source and one
// target, byte for byte (a target that is a directory gets the source's
// name), and "Bad command or file name" for anything else. `line` and
// `output` are code page 437; the output has DOS line ends (CR LF). Returns
// the exit status: 0 when the command did what it was asked.
//
// `stopRequested`, asked between blocks of a copy, ends the command early
// when it says so (a terminating signal): the target is left as it was and
// no partial copy remains.
using StopCheck = std::function<bool()>;
int interpretCommandLine(std::string_view line, const DosSettings& settings, std::string& output,
                         const StopCheck& stopRequested = {}, const HostCalls& calls = realHostCalls());

}  // namespace kalventor::dos
