/*
 * Turns the text printed by the FAT tools into entries and attributes. parseDirectoryListing cuts
 * a listing into lines and gives each to entryOf, which reads the short name from fixed columns
 * and the size from the first field after them. A line that does not fit is skipped without an
 * error, so callers cannot tell it from a heading.
 */
#include "platform/dos/image/tool_output.h"

#include <algorithm>

#include "platform/dos/dos_name.h"

namespace kalventor::dos::image {

namespace {

constexpr std::size_t baseWidth = 8;
constexpr std::size_t extensionStart = 9;
constexpr std::size_t extensionWidth = 3;
// Columns 0 to 7 hold the base, 8 a blank and 9 to 11 the extension, so 9 + 3 = 12 is the blank
// after the name.
constexpr std::size_t nameColumns = extensionStart + extensionWidth;

std::string_view trimmedRight(std::string_view text) {
    const auto end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

std::string_view trimmed(std::string_view text) {
    const auto start = text.find_first_not_of(' ');
    return start == std::string_view::npos ? std::string_view{} : trimmedRight(text.substr(start));
}

// The long name at the end of an entry line: after the size (or <DIR>), the
// date and the time come a blank and then, when there is one, a blank and
// the long name ("   6:29  Long Name.txt").
std::string longNameIn(std::string_view rest) {
    std::size_t at = 0;
    // Each round skips blanks and then one field, so `at` ends on the blank behind the time. A
    // line that ends with the time has no such blank and gives no long name.
    for (int field = 0; field < 3; ++field) {
        at = rest.find_first_not_of(' ', at);
        if (at == std::string_view::npos) return {};
        at = rest.find(' ', at);
        if (at == std::string_view::npos) return {};
    }
    if (rest.substr(at, 2) != "  " || rest.size() <= at + 2) return {};
    return std::string(rest.substr(at + 2));
}

std::optional<ImageEntry> entryOf(std::string_view line) {
    // The length test must stay first: it guarantees that the columns indexed after it exist.
    if (line.size() <= nameColumns || line[0] == ' ' || line[baseWidth] != ' ' || line[nameColumns] != ' ') return std::nullopt;
    const std::string_view columns = line.substr(0, nameColumns);
    if (std::any_of(columns.begin(), columns.end(), [](char ch) { return static_cast<unsigned char>(ch) > 126; }))
        return std::nullopt;
    // The size (digits) or <DIR> up to the date.
    const std::string_view rest = trimmed(line.substr(nameColumns));
    const std::string_view sizeField = rest.substr(0, rest.find(' '));
    const bool directory = sizeField == "<DIR>";
    if (!directory && (sizeField.empty() || sizeField.find_first_not_of("0123456789") != std::string_view::npos))
        return std::nullopt;
    const std::string_view base = trimmedRight(line.substr(0, baseWidth));
    const std::string_view extension = trimmedRight(line.substr(extensionStart, extensionWidth));
    if (base == "." || base == "..") return std::nullopt;
    ImageEntry entry;
    entry.name = upperCased(base);
    // "CONFIG  " and "SYS" give "CONFIG.SYS", and a blank extension adds no dot. This is the form
    // shortName returns, so the two can be compared directly.
    if (!extension.empty()) entry.name += "." + upperCased(extension);
    entry.directory = directory;
    entry.longName = longNameIn(line.substr(nameColumns));
    if (!directory) {
        // Digits only, and at most a FAT file's 4 GiB: no overflow.
        if (sizeField.size() > 10) return std::nullopt;
        for (const char digit : sizeField) entry.size = entry.size * 10 + static_cast<unsigned>(digit - '0');
    }
    return entry;
}

}  // namespace

std::vector<ImageEntry> parseDirectoryListing(std::string_view listing) {
    std::vector<ImageEntry> entries;
    while (!listing.empty()) {
        const auto end = listing.find('\n');
        std::string_view line = listing.substr(0, end);
        // A last line without a newline takes all that is left; otherwise the newline goes too.
        // Each round removes at least one character, so the loop ends.
        listing.remove_prefix(end == std::string_view::npos ? listing.size() : end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (auto entry = entryOf(line)) entries.push_back(std::move(*entry));
    }
    return entries;
}

std::optional<ImageAttributes> parseAttributes(std::string_view line) {
    const auto name = line.find("::");
    if (name == std::string_view::npos) return std::nullopt;
    const std::string_view flags = line.substr(0, name);
    // Text other than flags before the "::", such as a message or an earlier line, is refused
    // here. "A" is accepted but not reported: "  A  R  ::/X.TXT" sets readOnly alone.
    if (flags.find_first_not_of(" ARSH") != std::string_view::npos) return std::nullopt;
    ImageAttributes attributes;
    attributes.readOnly = flags.find('R') != std::string_view::npos;
    attributes.hidden = flags.find('H') != std::string_view::npos;
    attributes.system = flags.find('S') != std::string_view::npos;
    return attributes;
}

}  // namespace kalventor::dos::image
