/*
 * Adds a letter's place in its keyboard row to the row's first code: 'd' gives 30 + 2 = 32.
 */
#include "platform/keys.h"

namespace kalventor::keys {

std::uint8_t altLetterScanCode(char letter) noexcept {
    for (const auto& [row, first] : scan::altLetterRows)
        for (int i = 0; row[i] != '\0'; ++i)
            if (row[i] == letter) return static_cast<std::uint8_t>(first + i);
    return 0;
}

}  // namespace kalventor::keys
