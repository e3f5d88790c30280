#pragma once

#include <string>

namespace kalventor {

struct Program;

// The keys that change text, on the cursor's line within the window's
// columns. Each repaints only what it changes; none changes `modified`.
void typeCharacter(Program& program, char ch);
void deleteCharacter(Program& program);
void blankPreviousCharacter(Program& program);
void toggleInsertMode(Program& program);
void deleteCurrentLine(Program& program);
void insertBlankLine(Program& program);

}  // namespace kalventor
