/*
 * One remembered name links the two steps: a load sets or clears it, and a save is checked against
 * it.
 */
#include "commands/file_kept_whole.h"

#include "platform/dos_error.h"
#include "program/program.h"

namespace kalventor {

void rememberWhetherToKeepWhole(Program& program, bool keepWhole) {
    program.fileNotToSaveOver = keepWhole ? program.state.fileName : std::string();
}

void refuseSavingOverFileKeptWhole(const Program& program) {
    const std::string& kept = program.fileNotToSaveOver;
    // An empty name means no file is kept, so it is tested before the files are compared.
    if (!kept.empty() && program.files.sameFile(program.state.fileName, kept))
        throw DosError(ErrorCode::pathFileAccessError);
}

}  // namespace kalventor
