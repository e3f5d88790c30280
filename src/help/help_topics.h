#pragma once

#include "program/mode.h"

namespace kalventor {

struct Program;

// The three topics of the Help list. Each shows its page (General two pages,
// each waiting for a key press of its own) and continues at returnToMenuBar.
// Nothing of the document or the program state changes; the keys that end
// the pages stay in the keyboard buffer for the menu bar to drop.
Mode showConfigSysHelp(Program& program);
Mode showAutoexecBatHelp(Program& program);
Mode showGeneralHelp(Program& program);

}  // namespace kalventor
