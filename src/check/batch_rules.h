#pragma once

#include <string>
#include <vector>

#include "check/dos_names.h"
#include "check/drive_lookup.h"
#include "check/finding.h"

namespace kalventor::check {

// What a batch file leaves for the lines after it: the current directory
// and the PATH in force.
struct BatchState {
    Place place;       // C:\ at boot
    std::string path;  // as PATH holds it; empty: none
};

struct BatchContext {
    const DriveLookup& drives;
    // The configurations CONFIG.SYS offers, for GOTO %CONFIG%; empty when
    // it has no menu.
    std::vector<std::string> configurations;
};

struct BatchResult {
    std::vector<Finding> findings;  // sorted by line
    BatchState end;                 // as the last line leaves it
    // The batch files the file CALLs, as full names, each with the state
    // at its CALL; in line order.
    std::vector<std::pair<std::string, BatchState>> calls;
};

// Every rule of a batch file over its lines; `file` is its full name.
BatchResult checkBatchLines(const FileLines& lines, const std::string& file, BatchState start,
                            const BatchContext& context);

// PATH's longest value that DOS keeps.
constexpr std::size_t longestPath = 127;

}  // namespace kalventor::check
