#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "check/config_lines.h"
#include "check/finding.h"

namespace kalventor::check {

// What one boot runs: indexes into the file's lines, in the order DOS runs
// them (the lines before the first block, every [COMMON] block and the
// chosen block in file order, an INCLUDEd block at its INCLUDE line).
struct Configuration {
    std::string name;  // the block ("GAMES") or FDCONFIG.SYS choice ("menu 2"); empty for the only one
    std::vector<std::size_t> lines;
};

struct ConfigStructure {
    std::vector<Configuration> configurations;  // never empty
    // The block each line is in, upper case; empty before the first header.
    std::vector<std::string> blockOfLine;
    // The menu's blocks and the blocks' own rules (names, reach, items);
    // `file` left empty.
    std::vector<Finding> findings;
};

ConfigStructure configurationsOf(const std::vector<ConfigLine>& lines);

// "GAMES" of "GAMES, Play games" (upper case, trimmed).
std::string blockNameOf(const std::string& value);

}  // namespace kalventor::check
