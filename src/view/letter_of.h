#pragma once

#include <string>

namespace kalventor {

// A letter in lower case; 0 for any other character. Only A-Z change case:
// code page 437's accented letters are not letters here.
constexpr char letterOf(char ch) {
    if (ch >= 'a' && ch <= 'z') return ch;
    if (ch >= 'A' && ch <= 'Z') return static_cast<char>(ch - 'A' + 'a');
    return 0;
}

// A one-character key that is a letter, in lower case; 0 for any other key.
constexpr char letterOf(const std::string& key) { return key.size() == 1 ? letterOf(key[0]) : 0; }

}  // namespace kalventor
