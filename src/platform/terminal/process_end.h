#pragma once

#include "platform/program_end.h"

namespace kalventor::terminal {

// Ends the process the way `end.signal`'s default action does, so that its
// parent sees it killed by that signal, as if the program had never caught
// it. Call it last, once every destructor has run and the terminal is back.
[[noreturn]] void endProcess(const ProgramEnd& end) noexcept;

}  // namespace kalventor::terminal
