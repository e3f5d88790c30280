/*
 * Walks the lines of a document in saving order and hands each to a callback as a view, with the
 * list functions collecting copies from the same walk so that both always agree on what counts as
 * a line.
 */
#include "program/saved_lines.h"

#include <cstddef>

namespace kalventor {

namespace {

// Entry 63 is line 0 of what follows the document, the tail's lines the rest.
std::string_view linePast(const TextBuffer& buffer, std::size_t index) {
    return index == 0 ? std::string_view(buffer.line(overflowLine)) : buffer.tail().line(index - 1);
}

void forEachDocumentLine(const LineTable& lines, const std::function<void(std::string_view)>& write) {
    for (int index = firstDocumentLine; index <= lastDocumentLine; ++index)
        if (!lines[index].empty()) write(lines[index]);
}

}  // namespace

void forEachSavedLine(const TextBuffer& buffer, const std::function<void(std::string_view)>& write) {
    forEachDocumentLine(buffer.lines(), write);
    if (!buffer.keepsLinesPastDocument()) return;
    // Entry 63 counts as one line more than the tail. Only empties at the end are cut: "", "a",
    // "", "" leaves a count of 2, and the leading empty line is still written.
    std::size_t count = buffer.tail().size() + 1;
    while (count > 0 && linePast(buffer, count - 1).empty()) --count;
    for (std::size_t index = 0; index < count; ++index) write(linePast(buffer, index));
}

std::vector<std::string> savedLines(const TextBuffer& buffer) {
    std::vector<std::string> lines;
    // The views point into the buffer, so each line is copied to outlive later edits.
    forEachSavedLine(buffer, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

std::vector<std::string> savedDocumentLines(const LineTable& lines) {
    std::vector<std::string> result;
    forEachDocumentLine(lines, [&](std::string_view line) { result.emplace_back(line); });
    return result;
}

}  // namespace kalventor
