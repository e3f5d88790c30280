/*
 * Feeds captured tool output, as string literals, to the two parsers of tool_output.h and compares
 * what they return with values written out by hand. The listing goes through parseDirectoryListing
 * once, and its entries are flattened into plain strings so that one comparison covers order,
 * number and content. The attribute lines go through parseAttributes, whose result tests false
 * when the text is no attribute line.
 */
#include <gtest/gtest.h>

#include "platform/dos/image/tool_output.h"

namespace kalventor::testing {
namespace {

using dos::image::parseAttributes;
using dos::image::parseDirectoryListing;

// A listing as the tools print it, with a long name, a lower-case short name,
// a name outside ASCII and the headings and totals around them.
constexpr const char* listing =
    " Volume in drive : is FLOP       \n"
    " Volume Serial Number is BD51-2799\n"
    "Directory for ::/DOS\n"
    "\n"
    ".            <DIR>     2026-12-24   6:29 \n"
    "..           <DIR>     2026-12-24   6:29 \n"
    "CONFIG   SYS        28 2026-12-24   6:29 \n"
    "SUB          <DIR>     2026-12-24   6:29 \n"
    "LONGNA~1 TXT    100000 2026-12-24   6:29  Long Name.txt\n"
    "LONGNA~2 TXT         5 2026-12-24  16:29  \xC3\x89t\xC3\xA9  2.txt\n"
    "lower    txt         0 2026-12-24   6:29 \n"
    "\xC3\x89        TXT        28 2026-12-24   6:31 \n"
    "README              12 2026-12-24   6:31 \n"
    "No files\n"
    "        3 files                  84 bytes\n"
    "                          1 455 104 bytes free\n";

TEST(ToolOutput, ListingGivesEachEntrysShortNameAndKind) {
    const auto entries = parseDirectoryListing(listing);
    std::vector<std::string> seen;
    for (const auto& entry : entries)
        seen.push_back(entry.name + (entry.directory ? "/" : " " + std::to_string(entry.size)));
    // The two dot entries and the name that starts with \xC3\x89 give no entry, and neither do
    // headings or totals. The lower-case short name comes back in capitals, and README, having no
    // extension, gets no trailing dot.
    EXPECT_EQ(seen, (std::vector<std::string>{"CONFIG.SYS 28", "SUB/", "LONGNA~1.TXT 100000", "LONGNA~2.TXT 5", "LOWER.TXT 0", "README 12"}));
    std::vector<std::string> longNames;
    for (const auto& entry : entries) longNames.push_back(entry.longName);
    // Long names keep their bytes, including the double space in the second one; an entry without
    // one has an empty string.
    EXPECT_EQ(longNames, (std::vector<std::string>{"", "", "Long Name.txt", "\xC3\x89t\xC3\xA9  2.txt", "", ""}));
    EXPECT_TRUE(parseDirectoryListing("No files\n").empty());
}

TEST(ToolOutput, AttributesAreReadFromTheFlagColumns) {
    const auto plain = parseAttributes("  A          ::/CONFIG.SYS\n");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->readOnly || plain->hidden || plain->system);
    // Here the three letters stand in columns 5 to 7, while the line above has only an A, in
    // column 2, which sets none of the three flags.
    const auto all = parseAttributes("     SHR     ::/DOS/Long Name.txt\n");
    ASSERT_TRUE(all);
    EXPECT_TRUE(all->readOnly && all->hidden && all->system);
    EXPECT_FALSE(parseAttributes("File \"::X\" not found\n"));
    EXPECT_FALSE(parseAttributes(""));
}

}  // namespace
}  // namespace kalventor::testing
