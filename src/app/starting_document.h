#pragma once

#include <string_view>

#include "program/mode.h"

namespace kalventor {

struct Program;

// The document named on the command line, once the title screen has gone:
// the main screen of an untitled document, then the load, as if `name` (a DOS
// name) had been typed in Other files; C:\CONFIG.SYS and C:\AUTOEXEC.BAT,
// in any case, are loaded as the File list's items, backup offer included.
Mode loadStartingDocument(Program& program, std::string_view name);

}  // namespace kalventor
