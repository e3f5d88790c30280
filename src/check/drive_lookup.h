#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/finding.h"

namespace kalventor::check {

// A start-up file as the program's line reader reads it.
struct FileLines {
    std::vector<std::string> lines;
    bool lfOnly = false;  // its line ends are LF alone (no CR), which DOS cannot read
    // Nonzero: the file goes on past this many bytes, which were all that
    // was read (the line cut at the end is left out).
    std::size_t readOnly = 0;
};

// The warning for a file read only in part; nullopt for one read whole.
inline std::optional<Finding> partlyReadFinding(const FileLines& file, const std::string& name) {
    if (file.readOnly == 0) return std::nullopt;
    return Finding{name, 0, Severity::warning, "not checked past its first " + std::to_string(file.readOnly) + " bytes"};
}

// What the check asks of the drives. Every name is a full DOS name as
// fullDosName makes it: "C:\DOS\HIMEM.SYS", upper case, from the root.
// Nothing here ever writes.
class DriveLookup {
public:
    virtual ~DriveLookup() = default;
    virtual bool hasDrive(char letter) const = 0;
    // Why the drive, though set, cannot be looked at (a directory gone or
    // unreadable, an image that cannot be listed); nullopt when it can.
    virtual std::optional<std::string> driveProblem(char) const { return std::nullopt; }
    // A regular file of that name exists.
    virtual bool fileExists(const std::string& name) const = 0;
    virtual bool directoryExists(const std::string& name) const = 0;
    // The file's lines; nullopt when it cannot be read.
    virtual std::optional<FileLines> readLines(const std::string& name) const = 0;
};

}  // namespace kalventor::check
