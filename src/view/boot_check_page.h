#pragma once

#include <string>

#include "platform/keys.h"

namespace kalventor {

struct Program;

// F5, in the menu bar and in the editor: the boot check of the document.
inline const std::string bootCheckKey = keys::extended(keys::scan::f5);

// The document as it is in memory, checked as the file `fileName` names
// against the drives as they are now, its pages shown one after the other
// over the whole screen in the help pages' colours: row 1 "BOOT CHECK OF "
// and the name; from row 3, 20 findings a page, one a row, "line N: error:
// ..." or "line N: warning: ..." (one about the file as a whole without
// "line N: "), cut at column 80, N counting the document's lines as the
// editor holds them; "No problems found." for none, or a row saying there is
// nothing to check for a document that is neither a CONFIG.SYS nor a batch
// file; row 25 "press any key to continue". Each page waits for a key
// pressed after it appeared and takes it.
// Nothing of the document or the program state changes. The caller redraws
// rows 1-25 (the one cell that no redraw paints, row 1 column 80, is put back
// as it was); the text window is left at rows 2-25.
void showBootCheck(Program& program);

}  // namespace kalventor
