#pragma once

#include "program/mode.h"

namespace kalventor {

struct Program;

// The Save menu's two items: Current name writes under `fileName`; New name
// (highlight on row 4) first asks for a name in the file-name field.
Mode saveDocument(Program& program);

// Writes under `fileName`, "UNTITLED.BAT" when there is none.
Mode saveUnderCurrentName(Program& program);

// Writes the document under `fileName` as forEachSavedLine gives it, each
// line ended by CR LF, replacing the file whole; never over a file that the
// last load could not take whole (see refuseSavingOverFileKeptWhole). Only
// once the file is written and closed does the document count as saved
// (`modified` 0): a save that fails leaves the edits marked unsaved and the
// old file as it was. After a
// Quit answered yes the program then ends; otherwise the main screen.
Mode writeDocument(Program& program);

// The File menu's Quit: an edited document (`modified` 1) is offered a save
// first; yes saves under the current name and ends after it, no ends at once.
Mode confirmQuit(Program& program);

// Every open file is closed; the program then ends with exit code 0.
Mode exitProgram(Program& program);

}  // namespace kalventor
