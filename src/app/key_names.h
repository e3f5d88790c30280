#pragma once

#include <string>

namespace kalventor {

// A one-character key that is a letter, in lower case; 0 for any other key.
// Only A-Z change case: code page 437's accented letters are not letters here.
constexpr char letterOf(const std::string& key) {
    if (key.size() != 1) return 0;
    const char ch = key[0];
    if (ch >= 'a' && ch <= 'z') return ch;
    if (ch >= 'A' && ch <= 'Z') return static_cast<char>(ch - 'A' + 'a');
    return 0;
}

}  // namespace kalventor
