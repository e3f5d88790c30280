#pragma once

#include <string>
#include <string_view>
#include <vector>

// DOS names as the user types them: a drive, directories, a file name, all in
// code page 437. Pure text rules; nothing here touches the host.
namespace kalventor::dos {

enum class NameKind {
    file,             // names one file: the last component must be a name
    pattern,          // as file, and the last component may hold * and ?
    fileOrDirectory,  // the last component may be missing ("D:", "D:\DOS\")
};

struct DosPath {
    char drive = 'C';                      // 'A' to 'Z'
    std::vector<std::string> directories;  // from the drive's root; . and .. applied
    std::string leaf;                      // empty only for fileOrDirectory
};

// Splits and checks a name. A name without a drive is on C:; every name is
// taken from the root, the only current directory there is. \ and / both
// separate; .. at the root stays at the root. Throws DosError
// badFileNameOrNumber (52) for an empty name and badFileName (64) for one DOS
// refuses: a control character or one of "*+,:;<=>?[]| (* and ? are allowed in
// a pattern's last component), a colon other than after the drive letter, an
// empty component, or no file name where one is needed.
DosPath parseDosName(std::string_view name, NameKind kind);

bool hasWildcards(std::string_view component) noexcept;

// Byte-wise comparison with the letters a-z taken as A-Z, as DOS compares names.
bool equalsIgnoringCase(std::string_view a, std::string_view b) noexcept;

// Whether two names mean the same place: the same drive, directories and
// file name once parsed, letters in either case ("c:\dos\..\config.sys"
// and "C:\CONFIG.SYS"). Names that do not parse are the same only when
// they are equal byte for byte.
bool sameDosPath(std::string_view a, std::string_view b) noexcept;

// The name with a-z made A-Z, as DOS stores a new name.
std::string upperCased(std::string_view name);

// True when `name` matches `pattern` the way DOS matches 8.3 names: the base
// and the extension (after the last dot) are matched separately; * matches the
// rest of its part; ? matches any one character, or nothing at the end of its
// part. A pattern without a dot matches only names without an extension. Long
// host names are matched whole, not cut to 8.3.
bool matchesDosPattern(std::string_view pattern, std::string_view name) noexcept;

}  // namespace kalventor::dos
