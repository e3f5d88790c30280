#pragma once

#include <string>
#include <vector>

#include "check/config_lines.h"
#include "check/configurations.h"
#include "check/drive_lookup.h"
#include "check/finding.h"

namespace kalventor::check {

// Every rule of CONFIG.SYS over its lines: those of each line alone (files
// that must exist, values in range, keywords) checked once per line that
// some configuration runs, and those of the order of loading (memory
// drivers, upper memory, the command interpreter) checked for every
// configuration; a finding that holds for some configurations only names
// them, and one inside a block names the block. `file` is the full name
// ("C:\CONFIG.SYS"); `freeDos` for FDCONFIG.SYS, whose forms the check does
// not know give notes. Sorted by line.
std::vector<Finding> checkConfigLines(const std::vector<ConfigLine>& lines, const ConfigStructure& structure,
                                      const DriveLookup& drives, const std::string& file, bool freeDos);

}  // namespace kalventor::check
