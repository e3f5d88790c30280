#pragma once

#include <string_view>

#include "program/mode.h"

namespace kalventor {

struct Program;

// The two start-up files that the File menu loads by name.
inline constexpr std::string_view configSysName = "C:\\CONFIG.SYS";
inline constexpr std::string_view autoexecBatName = "C:\\AUTOEXEC.BAT";

// The File menu's Config.sys and Autoexec.bat, once `fileName` names one of
// them: the backup offer, then the read. Continues in the menu bar loop, or
// where the file-error handler goes on a failure.
Mode loadDocument(Program& program);

// Offers to copy a start-up file to its backup (the name must be exactly
// one of the two; any other name is offered nothing). On yes the COPY line
// runs through the command interpreter, whose success is not examined, and
// the copy-complete message is shown.
void offerBackup(Program& program);

// Reads the file `fileName` names into the document, after clearing it, and
// shows it (see readOpenFile). A file of more than 60 lines, one read only
// in part, or one that is not text is told about once it is shown.
// `modified` is left as it was.
Mode readDocument(Program& program);

}  // namespace kalventor
