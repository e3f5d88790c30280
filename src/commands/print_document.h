#pragma once

#include "program/mode.h"

namespace kalventor {

struct Program;

// Print in the File list: the document's non-empty lines to the printer.
// The first 18 lines are all looked at; after them the first empty line ends
// the print. Continues at showMainScreen; a printer failure goes to the
// printer-error handler, and what was printed before it stays printed.
Mode printDocument(Program& program);

}  // namespace kalventor
