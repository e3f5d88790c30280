#pragma once

#include "program/mode.h"

namespace kalventor {

struct Program;

// Undo in the File list: A copies C:\CONFIG.OLD back over C:\CONFIG.SYS, B
// C:\AUTOEXEC.OLD over C:\AUTOEXEC.BAT, through the command interpreter; C
// changes nothing. The copy's outcome is not examined, and the document in
// memory is not reloaded. Continues at showMainScreen.
Mode restoreBackup(Program& program);

}  // namespace kalventor
