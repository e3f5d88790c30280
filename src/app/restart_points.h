#pragma once

#include "program/mode.h"

namespace kalventor {

struct Program;

// The three points at which every command, dialog and error handler
// continues. Each sets what it sets and hands over to the menu bar loop.
Mode startUntitledDocument(Program& program);
Mode showMainScreen(Program& program);
Mode returnToMenuBar(Program& program);

}  // namespace kalventor
