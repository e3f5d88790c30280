/*
 * Stores lines end to end in one string with their end offsets; taking the first only advances an
 * index, until the last one taken frees the memory.
 */
#include "program/document_tail.h"

#include <limits>
#include <stdexcept>

namespace kalventor {

void DocumentTail::append(std::string_view line) {
    if (line.size() > std::numeric_limits<std::uint32_t>::max() - text_.size()) throw std::length_error("tail over 4 GiB");
    text_.append(line);
    ends_.push_back(text_.size());
}

std::string DocumentTail::takeFirst() {
    if (empty()) return {};
    // Copied before clear(), which would free the text under the view.
    std::string first(line(0));
    ++first_;
    if (empty()) clear();
    return first;
}

std::string_view DocumentTail::line(std::size_t index) const {
    if (index >= size()) throw std::out_of_range("tail line " + std::to_string(index));
    // After "ab" and "cde", ends_ is {2, 5}; with first_ at 1, line(0) spans 2 to 5, "cde".
    const std::size_t at = first_ + index;
    const std::size_t start = at == 0 ? 0 : ends_[at - 1];
    return std::string_view(text_).substr(start, ends_[at] - start);
}

void DocumentTail::clear() noexcept {
    text_.clear();
    text_.shrink_to_fit();
    ends_.clear();
    ends_.shrink_to_fit();
    first_ = 0;
}

}  // namespace kalventor
