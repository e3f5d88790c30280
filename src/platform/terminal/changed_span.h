#pragma once

#include <optional>
#include <span>

#include "platform/screen.h"

namespace kalventor::terminal {

// The columns of a row that differ between what the terminal holds and what
// it is to show: only they are handed to curses, so that its update compares
// and sends no more than the change.
struct ColumnSpan {
    int first = 0;  // 0-based, inclusive
    int count = 0;
    friend bool operator==(const ColumnSpan&, const ColumnSpan&) = default;
};

// The span from the first to the last differing cell; nothing when the rows
// are the same. Pre: both rows have the same length.
std::optional<ColumnSpan> changedSpan(std::span<const Cell> held, std::span<const Cell> wanted) noexcept;

}  // namespace kalventor::terminal
