#pragma once

namespace kalventor {

struct Program;

// After a load: the file just read is one that no save may write over when
// the load could not take it whole (it was read in part, being over 8 MiB,
// or it is not text); otherwise no file is.
void rememberWhetherToKeepWhole(Program& program, bool keepWhole);

// Before a save: throws DosError 75 (Path/File access error) when `fileName`
// names that file, so that the write-error handler reports it and the file
// stays whole. A save under any other name goes ahead.
void refuseSavingOverFileKeptWhole(const Program& program);

}  // namespace kalventor
