#pragma once

#include "program/mode.h"

namespace kalventor {

struct Program;

// The Save menu's two items: Current name writes under `fileName`; New name
// (highlight on row 4) first asks for a name in the file-name field.
Mode saveDocument(Program& program);

// Writes under `fileName`, "UNTITLED.BAT" when there is none.
Mode saveUnderCurrentName(Program& program);

// Save, Current name for a command that goes on after it (the question
// before a load): writes as writeDocument does, but never ends the program,
// whatever `quitAfterSave` holds. False when the user answered no to a
// question about writing over a file, and nothing was written. A failure
// throws, for the write-error handler.
bool saveUnderCurrentNameAndGoOn(Program& program);

// Writes the document under `fileName` as forEachSavedLine gives it, each
// line ended by CR LF, replacing the file whole; never over a file that the
// last load could not take whole (see refuseSavingOverFileKeptWhole). Only
// once the file is written and closed does the document count as saved
// (`modified` 0): a save that fails leaves the edits marked unsaved and the
// old file as it was. After a Quit answered yes the program then ends;
// otherwise the main screen.
//
// A file is never written over unseen: when `fileName` names an existing
// file that the document was neither loaded from nor last saved to, or one
// that another program has changed since (its stamp differs), the user is
// asked first. No writes nothing, shows the main screen and abandons what
// the save was for (a Quit's end of the program).
Mode writeDocument(Program& program);

// The File menu's Quit: an edited document (`modified` 1) is offered a save
// first; yes saves under the current name and ends after it, no ends at once.
Mode confirmQuit(Program& program);

// Every open file is closed; the program then ends with exit code 0.
Mode exitProgram(Program& program);

}  // namespace kalventor
