#pragma once

#include "program/mode.h"

namespace kalventor {

struct Program;

// The menu bar's key loop: one title highlighted, no list open.
Mode menuBarLoop(Program& program);

// Draws the list of the active menu and runs its key loop until a command,
// Esc or edit mode takes over.
Mode pullDownLoop(Program& program);

}  // namespace kalventor
