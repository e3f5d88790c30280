#pragma once

#include <array>
#include <cstdint>
#include <string>

// Keys as the console's keyboard read returns them: "" when none is waiting,
// one character for an ordinary key, or character 0 followed by the BIOS scan
// code for an extended key.
namespace kalventor::keys {

inline std::string extended(std::uint8_t scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }

// The BIOS scan codes of the extended keys: the one table of them. Everything
// else names a key by these constants.
namespace scan {

// F1-F12 alone, with Shift, with Ctrl and with Alt (index 0 is F1).
inline constexpr std::array<std::uint8_t, 12> function{59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 133, 134};
inline constexpr std::array<std::uint8_t, 12> shiftFunction{84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 135, 136};
inline constexpr std::array<std::uint8_t, 12> ctrlFunction{94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 137, 138};
inline constexpr std::array<std::uint8_t, 12> altFunction{104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 139, 140};
inline constexpr std::uint8_t f1 = function[0], f2 = function[1], f3 = function[2], f4 = function[3],
                              f5 = function[4], f6 = function[5], f7 = function[6], f8 = function[7],
                              f9 = function[8], f10 = function[9], f11 = function[10], f12 = function[11];

// The navigation keys alone (Shift does not change them), with Ctrl, with Alt.
inline constexpr std::uint8_t home = 71, up = 72, pageUp = 73, left = 75, right = 77, end = 79, down = 80,
                              pageDown = 81, insert = 82, del = 83;
inline constexpr std::uint8_t ctrlHome = 119, ctrlUp = 141, ctrlPageUp = 132, ctrlLeft = 115, ctrlRight = 116,
                              ctrlEnd = 117, ctrlDown = 145, ctrlPageDown = 118, ctrlInsert = 146,
                              ctrlDelete = 147;
inline constexpr std::uint8_t altHome = 151, altUp = 152, altPageUp = 153, altLeft = 155, altRight = 157,
                              altEnd = 159, altDown = 160, altPageDown = 161, altInsert = 162, altDelete = 163;

// Keys that are ASCII alone and extended with a modifier.
inline constexpr std::uint8_t shiftTab = 15, ctrlTab = 148, altTab = 165;
inline constexpr std::uint8_t altEscape = 1, altBackspace = 14, altEnter = 28;
inline constexpr std::uint8_t ctrl2 = 3;  // Ctrl-@ and Ctrl-Space too: a NUL character

// Alt with the digits, index 0 is Alt-0 (Alt-1 is 120, Alt-0 129).
inline constexpr std::array<std::uint8_t, 10> altDigit{129, 120, 121, 122, 123, 124, 125, 126, 127, 128};
// Alt with the punctuation of the main block.
inline constexpr std::uint8_t altMinus = 130, altEquals = 131, altLeftBracket = 26, altRightBracket = 27,
                              altSemicolon = 39, altQuote = 40, altBackquote = 41, altBackslash = 43,
                              altComma = 51, altPeriod = 52, altSlash = 53;

// Alt with a letter: the keyboard's letter rows, each with the scan code of
// its first key (Alt+Q is 16, Alt+A 30, Alt+Z 44).
struct LetterRow {
    const char* letters;
    std::uint8_t first;
};
inline constexpr std::array<LetterRow, 3> altLetterRows{{{"qwertyuiop", 16}, {"asdfghjkl", 30}, {"zxcvbnm", 44}}};

}  // namespace scan

inline const std::string enter = "\r";
inline const std::string escape = "\x1b";
inline const std::string backspace = "\b";
inline const std::string tab = "\t";
inline const std::string ctrlD = "\x04";
inline const std::string ctrlJ = "\n";
inline const std::string ctrlZ = "\x1a";
inline const std::string home = extended(scan::home);
inline const std::string up = extended(scan::up);
inline const std::string pageUp = extended(scan::pageUp);
inline const std::string left = extended(scan::left);
inline const std::string right = extended(scan::right);
inline const std::string end = extended(scan::end);
inline const std::string down = extended(scan::down);
inline const std::string pageDown = extended(scan::pageDown);
inline const std::string insert = extended(scan::insert);
inline const std::string del = extended(scan::del);

// The scan code of Alt with a letter a-z; 0 for any other character.
std::uint8_t altLetterScanCode(char letter) noexcept;

}  // namespace kalventor::keys
