/*
 * Splits the line into words, then judges each by its position and first characters alone, without
 * looking at any disk.
 */
#include "platform/dos/image/command_drives.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace kalventor::dos::image {

namespace {

constexpr std::string_view separators = " \t,;=+";

bool isLetter(char ch) noexcept { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }

std::optional<char> driveOf(std::string_view word) {
    // The length test comes first so that word[1] exists; a bare "a:" is enough and gives 'A'.
    if (word.size() >= 2 && word[1] == ':' && isLetter(word[0]))
        return static_cast<char>(word[0] >= 'a' ? word[0] - 'a' + 'A' : word[0]);
    return std::nullopt;
}

}  // namespace

std::set<char> drivesNamedBy(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        i = line.find_first_not_of(separators, i);
        if (i == std::string_view::npos) break;
        // The last word has no separator after it: npos is cut to the line's size, which also ends
        // the loop.
        const std::size_t end = std::min(line.find_first_of(separators, i), line.size());
        words.push_back(line.substr(i, end - i));
        i = end;
    }
    std::set<char> drives;
    // "COPY a:X /Y B" gives A and C: COPY and /Y add nothing, B has no colon.
    for (std::size_t w = 0; w < words.size(); ++w) {
        const auto drive = driveOf(words[w]);
        if (drive)
            drives.insert(*drive);
        else if (w > 0 && words[w].front() != '/')
            drives.insert('C');
    }
    return drives;
}

}  // namespace kalventor::dos::image
