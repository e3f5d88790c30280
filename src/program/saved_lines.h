#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "program/text_buffer.h"

namespace kalventor {

// What a save writes of the document, line by line in order, each then
// ended by CR LF: the non-empty entries 3 to 62 (an empty entry is no line
// of the file); then, for a document that keeps lines past its 60 (one read
// from a file of more than 60 lines), entry 63 and every line of the tail as
// they stand, empty ones included, but for the empty lines at the very end.
void forEachSavedLine(const TextBuffer& buffer, const std::function<void(std::string_view)>& write);
std::vector<std::string> savedLines(const TextBuffer& buffer);

// The non-empty entries 3 to 62 of a table, in order.
std::vector<std::string> savedDocumentLines(const LineTable& lines);

}  // namespace kalventor
