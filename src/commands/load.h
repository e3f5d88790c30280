#pragma once

#include <string_view>

#include "program/mode.h"

namespace kalventor {

struct Program;

// The two start-up files that the File menu loads by name.
inline constexpr std::string_view configSysName = "C:\\CONFIG.SYS";
inline constexpr std::string_view autoexecBatName = "C:\\AUTOEXEC.BAT";

// Before a load replaces the document: an edited one (`modified` 1), still
// under its own name in `fileName`, is offered a save under that name (Save,
// Current name, which never ends the program here). True when the load may
// go on: nothing was edited, the answer was no, or the document was saved.
// False when the save was answered no at a question about writing over a
// file; a save that fails throws, for the write-error handler, and the
// document stays as it was, under its own name and still edited.
bool offerSaveBeforeLoading(Program& program);

// The File menu's Config.sys and Autoexec.bat, once `fileName` names one of
// them: the backup offer, then the read. Continues in the menu bar loop, or
// where the file-error handler goes on a failure.
Mode loadDocument(Program& program);

// Offers to copy a start-up file to its backup (the name must be exactly
// one of the two; any other name is offered nothing). On yes the COPY line
// runs through the command interpreter and the user is told whether the
// backup now holds the file's bytes (runCheckedCopy).
void offerBackup(Program& program);

// Reads the file `fileName` names into the document, after clearing it, and
// shows it (see readOpenFile). A file of more than 60 lines, one read only
// in part, or one that is not text is told about once it is shown.
// `modified` is left as it was. The file's stamp as it was opened is
// remembered with its lines.
Mode readDocument(Program& program);

}  // namespace kalventor
