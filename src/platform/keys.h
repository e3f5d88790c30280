#pragma once

#include <cstdint>
#include <string>

// Keys as the console's keyboard read returns them: "" when none is waiting,
// one character for an ordinary key, or character 0 followed by the BIOS scan
// code for an extended key.
namespace kalventor::keys {

inline std::string extended(std::uint8_t scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }
inline bool isExtended(const std::string& key) { return key.size() == 2 && key[0] == '\0'; }

namespace scan {
inline constexpr std::uint8_t f1 = 59, f2 = 60, f3 = 61, f4 = 62, f5 = 63, f6 = 64, f7 = 65, f8 = 66,
                              f9 = 67, f10 = 68, f11 = 133, f12 = 134;
inline constexpr std::uint8_t home = 71, up = 72, pageUp = 73, left = 75, right = 77, end = 79,
                              down = 80, pageDown = 81, insert = 82, del = 83;
}  // namespace scan

inline const std::string enter = "\r";
inline const std::string escape = "\x1b";
inline const std::string backspace = "\b";
inline const std::string tab = "\t";
inline const std::string ctrlD = "\x04";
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

// The scan code of Alt with a letter a-z (Alt+Q is 16, Alt+A 30, Alt+Z 44).
std::uint8_t altLetterScanCode(char letter) noexcept;

}  // namespace kalventor::keys
