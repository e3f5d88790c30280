#pragma once

#include "program/mode.h"

namespace kalventor {

struct Program;

// Undo in the File list: A copies C:\CONFIG.OLD back over C:\CONFIG.SYS, B
// C:\AUTOEXEC.OLD over C:\AUTOEXEC.BAT, through the command interpreter; C
// changes nothing. The user is told whether the copy was done
// (runCheckedCopy); one that was done onto the file the document has open
// reads the document again from it, no longer edited. Continues at
// showMainScreen.
Mode restoreBackup(Program& program);

}  // namespace kalventor
