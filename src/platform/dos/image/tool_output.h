#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reading what the FAT tools print: a directory listing and an entry's
// attributes. Pure text rules, for the listing format of `mdir` and the flag
// columns of `mattrib`.
namespace kalventor::dos::image {

struct ImageEntry {
    std::string name;  // the short name, upper case: "CONFIG.SYS", "DOS"
    bool directory = false;
    std::uint64_t size = 0;  // in bytes; 0 for a directory
    std::string longName;    // as the tools print it (UTF-8); "" when it has none
};

// The entries of one directory's listing, without "." and "..". An entry line
// is the 8-character base, a blank, the 3-character extension, then the size
// or "<DIR>"; headings and totals are passed over, and so are names with
// characters outside ASCII, which no 8.3 name this program accepts can reach.
std::vector<ImageEntry> parseDirectoryListing(std::string_view listing);

struct ImageAttributes {
    bool readOnly = false;
    bool hidden = false;
    bool system = false;
};

// The attributes in the flag columns in front of the entry's "::" name;
// nullopt when the text holds no such line.
std::optional<ImageAttributes> parseAttributes(std::string_view line);

}  // namespace kalventor::dos::image
