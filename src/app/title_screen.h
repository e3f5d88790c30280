#pragma once

namespace kalventor {

struct Program;

// The title screen, shown until a key is pressed or 8 seconds pass. The key
// stays in the keyboard buffer for the menu bar.
void showTitleScreen(Program& program);

}  // namespace kalventor
