#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "check/boot_check.h"
#include "platform/keys.h"

namespace kalventor {

struct Program;

// F5, in the menu bar and in the editor: the boot check of the document.
inline const std::string bootCheckKey = keys::extended(keys::scan::f5);

// The rows a page of the boot check shows from row 3, one page a list: 20
// findings a page, each "line N: error: ..." (a finding about the file as a
// whole without "line N: "), cut at column 80; "No problems found." for none,
// and one row saying there is nothing to check for a document that is
// neither a CONFIG.SYS nor a batch file.
std::vector<std::vector<std::string>> bootCheckPages(const check::DocumentCheck& result);

// The document as it is in memory, checked as the file `fileName` names
// against the drives as they are now, its pages shown one after the other
// over the whole screen in the help pages' colours: row 1 "BOOT CHECK OF "
// and the name, row 25 "press any key to continue". Each page waits for a
// key pressed after it appeared and takes it. Nothing of the document or the
// program state changes; the caller redraws rows 1-25 (the one cell no
// redraw paints, row 1 column 80, is put back as it was), and the text
// window is left at rows 2-25. Line N is the document's Nth line as the
// editor shows it.
void showBootCheck(Program& program);

}  // namespace kalventor
