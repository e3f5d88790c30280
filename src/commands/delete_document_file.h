#pragma once

#include "program/mode.h"

namespace kalventor {

struct Program;

// Delete in the File list: asks in its own three rows whether to erase the
// document's file. Yes deletes that one file and empties the document; yes
// or no, the document is then named UNTITLED.BAT (startUntitledDocument).
// A failure goes to the file-error handler before the document is touched.
Mode deleteDocumentFile(Program& program);

}  // namespace kalventor
