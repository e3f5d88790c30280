#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kalventor {

// The lines of a long file after the 61st, which the document keeps unseen
// (see TextBuffer). They are held in one block of text with the end of each,
// so that a file of millions of short lines costs little more than its own
// size (4 bytes a line); the first line is taken off without moving the
// others. A tail holds at most 4 GiB of text (a load reads at most 8 MiB).
class DocumentTail {
public:
    void append(std::string_view line);
    // The first line, removed; "" when there is none.
    std::string takeFirst();
    std::size_t size() const noexcept { return ends_.size() - first_; }
    bool empty() const noexcept { return size() == 0; }
    // Line 0 is the first.
    std::string_view line(std::size_t index) const;
    void clear() noexcept;

private:
    std::string text_;
    std::vector<std::uint32_t> ends_;  // where each line ends in text_
    std::size_t first_ = 0;          // lines before it have been taken
};

}  // namespace kalventor
