#pragma once

#include <string>
#include <string_view>

namespace kalventor {

// What the bytes of a text above 127 are.
enum class HighBytes { utf8, cp437 };

// A text as the host's terminal may be given it: control characters written
// out ("\x1B"), so that no file name, argument or line of a file can send the
// terminal a command; code page 437 turned into UTF-8 where it is that.
std::string hostText(std::string_view text, HighBytes high);

}  // namespace kalventor
