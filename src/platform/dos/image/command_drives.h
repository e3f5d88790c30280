#pragma once

#include <set>
#include <string_view>

namespace kalventor::dos::image {

// The drives that the names on a DOS command line are on, upper case. A word
// after the command is a name unless it is a switch ("/Y"): one that begins
// with a letter and a colon is on that drive, any other on C:, the current
// drive. The command itself counts only when it carries a drive
// ("D:\UTIL\EDIT.COM"). Words are separated as DOS separates them: blanks,
// tabs, commas, semicolons, equals and plus signs.
std::set<char> drivesNamedBy(std::string_view line);

}  // namespace kalventor::dos::image
