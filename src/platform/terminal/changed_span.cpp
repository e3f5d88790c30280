#include "platform/terminal/changed_span.h"

#include <cstring>
#include <type_traits>

namespace kalventor::terminal {

// Most rows are unchanged from one key to the next: one memcmp says so.
static_assert(std::has_unique_object_representations_v<Cell>, "cells compare as bytes");

std::optional<ColumnSpan> changedSpan(std::span<const Cell> held, std::span<const Cell> wanted) noexcept {
    const int length = static_cast<int>(wanted.size());
    if (std::memcmp(held.data(), wanted.data(), wanted.size_bytes()) == 0) return std::nullopt;
    int first = 0;
    while (held[first] == wanted[first]) ++first;
    int last = length - 1;
    while (held[last] == wanted[last]) --last;
    return ColumnSpan{first, last - first + 1};
}

}  // namespace kalventor::terminal
