#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalventor::check {

// A start-up file as the program's line reader reads it.
struct FileLines {
    std::vector<std::string> lines;
    bool lfOnly = false;  // its line ends are LF alone (no CR), which DOS cannot read
};

// What the check asks of the drives. Every name is a full DOS name as
// fullDosName makes it: "C:\DOS\HIMEM.SYS", upper case, from the root.
// Nothing here ever writes.
class DriveLookup {
public:
    virtual ~DriveLookup() = default;
    virtual bool hasDrive(char letter) const = 0;
    // A regular file of that name exists.
    virtual bool fileExists(const std::string& name) const = 0;
    virtual bool directoryExists(const std::string& name) const = 0;
    // The file's lines; nullopt when it cannot be read.
    virtual std::optional<FileLines> readLines(const std::string& name) const = 0;
};

}  // namespace kalventor::check
