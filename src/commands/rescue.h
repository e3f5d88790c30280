#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/file_services.h"

namespace kalventor {

struct Program;

// Records the document as the file `fileName` names now holds it, after a
// load or a save, with that file's stamp: only edits made since are
// rescued, and under its name; and a save can tell whether another program
// has changed the file since.
void rememberDocumentAsOnDisk(Program& program, std::optional<FileStamp> stamp);
// Records that the file `fileName` names was just made empty for the
// document, which holds none of its lines yet.
void rememberEmptyFileAsOnDisk(Program& program);
// The document's lines are no longer any file's (cleared for a load).
void forgetDocumentOnDisk(Program& program);

// The file the document's lines belong to: where they were last loaded from
// or saved to, "UNTITLED.BAT" for none. The name shown may differ from it
// for a while: a document is named before its load, and by a New name that
// fails.
std::string documentFileName(const Program& program);

// Whether the document holds edits that a hang-up would lose: it counts as
// edited, has text, and is not what was last loaded or saved.
bool hasUnsavedEdits(const Program& program);

// How long the base of a rescue name may be.
enum class BaseLength { any, eight };  // eight: a disk image's 8.3 names

// The name under which attempt 0-9 rescues `fileName`: its extension (what
// follows the last dot of its last part) replaced by SAV, then SA1 to SA9; a
// name without one gets the extension added. "C:\CONFIG.SYS", 0 gives
// "C:\CONFIG.SAV"; "UNTITLED.BAT", 2 gives "UNTITLED.SA2".
std::string rescueName(std::string_view fileName, int attempt, BaseLength length = BaseLength::any);

// On the way out after a hang-up or a termination: writes the unsaved edits
// as a save would, never over an existing file, beside the document, else at
// the root of C:, else in a private file in the home directory. Returns the
// line that tells the user where they went, or why they could not be
// written; empty when there was nothing to rescue. Never throws.
std::string rescueUnsavedEdits(Program& program) noexcept;

}  // namespace kalventor
