// The span of a row that the device hands to curses.
#include "platform/terminal/changed_span.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>

namespace kalventor::terminal {
namespace {

using Row = std::array<Cell, 8>;

// Starts from a row of default cells, the same as the held row below, and replaces just the given
// columns, counted from 0.
Row changed(std::initializer_list<int> columns, Cell to = Cell{'x', 0x07}) {
    Row row{};
    for (const int column : columns) row[column] = to;
    return row;
}

TEST(ChangedSpan, FromTheFirstToTheLastDifferingCell) {
    struct Case {
        const char* name;
        Row wanted;
        std::optional<ColumnSpan> span;
    };
    // A span is a first column and a count, not an end. Columns 1 and 5 differ in one case, giving
    // {1, 5}: five cells, with the three unchanged ones between them included. Columns 0 and 7
    // give a count of 8.
    const Case cases[] = {
        {"the same row", Row{}, std::nullopt},
        {"one cell", changed({3}), ColumnSpan{3, 1}},
        {"the first cell", changed({0}), ColumnSpan{0, 1}},
        {"the last cell", changed({7}), ColumnSpan{7, 1}},
        {"two cells with the same between", changed({1, 5}), ColumnSpan{1, 5}},
        {"both ends", changed({0, 7}), ColumnSpan{0, 8}},
        {"the colour alone", changed({2}, Cell{' ', 0x70}), ColumnSpan{2, 1}},
    };
    const Row held{};
    for (const Case& c : cases) {
        const auto span = changedSpan(held, c.wanted);
        // Without a span the message shows -1+0, which no real span can be.
        EXPECT_EQ(span, c.span) << c.name << ": got " << (span ? span->first : -1) << "+" << (span ? span->count : 0);
    }
}

}  // namespace
}  // namespace kalventor::terminal
