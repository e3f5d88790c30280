#pragma once

#include "app/mode.h"

namespace kalventor {

struct Program;

// Starts editing the document from its first line and runs the key loop.
// Marks the document as modified, whether or not anything is then changed.
Mode enterEditMode(Program& program);

// The line editor's key loop over the window the EditWindow holds: the
// document when Edit is the active menu, the file-name field otherwise. Ends
// on Esc (the menu bar) and, in the field, on Enter (the read or the write of
// the named file).
Mode editLoop(Program& program);

}  // namespace kalventor
