#pragma once

#include "app/mode.h"

namespace kalventor {

struct Program;

// The menu bar's key loop: one title highlighted, no list open.
Mode menuBarLoop(Program& program);

// Draws the list of the active menu and runs its key loop until a command,
// Esc or edit mode takes over.
Mode pullDownLoop(Program& program);

// Draws the frame and the active menu's list with its highlighted item.
void drawPullDown(Program& program);

// Restores rows 2-10 under a list, keeps the active menu in 1-4 and draws
// the frame.
void erasePullDown(Program& program);

}  // namespace kalventor
