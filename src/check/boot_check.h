#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "check/drive_lookup.h"
#include "check/finding.h"

// The boot check: what would stop a DOS machine at boot, or load wrong,
// found in its start-up files before it is started. It only reads.
namespace kalventor::check {

// Which rules a document's name calls for.
enum class DocumentKind {
    configuration,   // base name CONFIG or FDCONFIG
    batch,           // a .BAT
    nothingToCheck,  // anything else
};
DocumentKind documentKindOf(std::string_view fileName);

struct DocumentCheck {
    DocumentKind kind = DocumentKind::nothingToCheck;
    std::string file;               // the document's full DOS name
    std::vector<Finding> findings;  // the document's own, sorted by line
};

// The document `lines`, as it is in memory, checked as the file `fileName`
// names (a DOS name: "C:\CONFIG.SYS", "autoexec.bat"), against the drives
// as they are: the other start-up file as it is on disk (C:\CONFIG.SYS's
// configurations for an AUTOEXEC.BAT's GOTO %CONFIG%); a batch file other
// than C:\AUTOEXEC.BAT starts with the PATH and directory that AUTOEXEC.BAT
// leaves. The editor's lines end in CR LF when saved, so line ends are not
// judged here.
DocumentCheck checkDocument(std::string_view fileName, const std::vector<std::string>& lines,
                            const DriveLookup& drives);

// The machine's start-up files on the drives: C:\FDCONFIG.SYS where it
// exists, else C:\CONFIG.SYS; C:\AUTOEXEC.BAT and every batch file it
// CALLs (once each). Neither start-up file there: one warning. Sorted by
// file and line.
std::vector<Finding> checkStartUpFiles(const DriveLookup& drives);

}  // namespace kalventor::check
