#pragma once

#include <cstddef>
#include <string>

namespace kalventor::check {

// PATH's longest value that DOS keeps.
constexpr std::size_t longestPath = 127;

// The warning for a PATH `length` characters long, in CONFIG.SYS or a batch file.
inline std::string longPathText(std::size_t length) {
    return "the PATH is " + std::to_string(length) + " characters long; DOS keeps only " + std::to_string(longestPath);
}

}  // namespace kalventor::check
