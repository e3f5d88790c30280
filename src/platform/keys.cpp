#include "platform/keys.h"

#include <array>

namespace kalventor::keys {

std::uint8_t altLetterScanCode(char letter) noexcept {
    // The keyboard's letter rows, each with the scan code of its first key.
    static constexpr std::array<std::pair<const char*, std::uint8_t>, 3> rows{{
        {"qwertyuiop", 16}, {"asdfghjkl", 30}, {"zxcvbnm", 44}}};
    for (const auto& [row, first] : rows)
        for (int i = 0; row[i] != '\0'; ++i)
            if (row[i] == letter) return static_cast<std::uint8_t>(first + i);
    return 0;
}

}  // namespace kalventor::keys
