#pragma once

namespace kalventor {

struct Program;

// Draws the frame and the active menu's list with its highlighted item.
void drawPullDown(Program& program);

// Restores rows 2-10 under a list, keeps the active menu in 1-4 and draws
// the frame.
void erasePullDown(Program& program);

}  // namespace kalventor
