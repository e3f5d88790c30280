#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kalventor::check {

// Where a name is looked for: the current drive and its current directory
// ("C:\" at boot, "C:\DOS\" after CD \DOS), always ending in a backslash.
struct Place {
    std::string directory = "C:\\";
    char drive() const noexcept { return directory.empty() ? 'C' : directory[0]; }
};

// The full DOS name of `name` as typed on a line: a drive and a root taken
// from `place` where the name has none; upper case; . and .. applied.
// Nullopt for a name DOS refuses.
std::optional<std::string> fullDosName(std::string_view name, const Place& place);

// The same for a directory: the full name ending in a backslash.
std::optional<std::string> fullDirectoryName(std::string_view name, const Place& place);

// The last component: "HIMEM.SYS" of "C:\DOS\HIMEM.SYS".
std::string_view baseName(std::string_view fullName) noexcept;

bool hasExtension(std::string_view fullName) noexcept;

// True when the text holds a %NAME% variable other than the given ones
// (compared without regard to case); `found` gets the first such name.
bool usesOtherVariable(std::string_view text, std::string* found = nullptr);

}  // namespace kalventor::check
