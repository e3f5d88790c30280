#pragma once

#include <string_view>

namespace kalventor::check {

// The blanks that separate words on a start-up line, as DOS reads them.
constexpr bool isBlank(char ch) noexcept { return ch == ' ' || ch == '\t'; }

// A line or a part of one without its leading and trailing blanks, and
// without a line end that a file with LF line ends leaves in it.
constexpr std::string_view trimmed(std::string_view text) noexcept {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && (isBlank(text.back()) || text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
    return text;
}

}  // namespace kalventor::check
