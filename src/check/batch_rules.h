#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "check/dos_names.h"
#include "check/drive_lookup.h"
#include "check/finding.h"
#include "check/path_limit.h"

namespace kalventor::check {

// What a batch file leaves for the lines after it: the current directory
// and the PATH in force.
struct BatchState {
    Place place;       // C:\ at boot
    std::string path;  // as PATH holds it; empty: none
    // The current directory that each other drive keeps ("D:\GAMES\"), for
    // when it is made the current drive again; none: its root.
    std::map<char, std::string> otherDrives;
};

// Runs the batch file (a full name) that line `line` CALLs, from the state
// at the CALL, and gives the state it returns with; nullopt: the file is not
// followed and the state stays as it was.
using CalledBatch = std::function<std::optional<BatchState>(const std::string& file, int line, const BatchState& state)>;

struct BatchContext {
    const DriveLookup& drives;
    // The configurations CONFIG.SYS offers, the values %CONFIG% takes (GOTO
    // %CONFIG%, a program named by it); empty when it has no menu.
    std::vector<std::string> configurations;
    CalledBatch called = {};  // empty: CALLs are not followed
};

struct BatchResult {
    std::vector<Finding> findings;  // sorted by line
    BatchState end;                 // as the last line leaves it
};

// Every rule of a batch file over its lines; `file` is its full name.
BatchResult checkBatchLines(const FileLines& lines, const std::string& file, BatchState start,
                            const BatchContext& context);

}  // namespace kalventor::check
