/*
 * Brings a name into upper-case 8.3 form or throws, and joins names into the path the FAT tools
 * take. toolPath checks nothing itself, so its parts must already be in that form.
 */
#include "platform/dos/image/short_names.h"

#include "platform/dos/dos_name.h"
#include "platform/dos_error.h"

namespace kalventor::dos::image {

namespace {

constexpr std::string_view refusedInShortNames = "\"*+,./:;<=>?[\\]| ";

[[noreturn]] void badName() { throw DosError(ErrorCode::badFileName); }

// DOS's devices: with any extension, such a name is the device, never a file,
// and the tools would store it under another name.
bool isDeviceName(std::string_view base) {
    const std::string name = upperCased(base);
    if (name == "CON" || name == "PRN" || name == "AUX" || name == "NUL") return true;
    // "COM1" is refused, but "COM0" and the five-character "COM10" are ordinary names.
    return name.size() == 4 && (name.starts_with("COM") || name.starts_with("LPT")) && name[3] >= '1' && name[3] <= '9';
}

void checkPart(std::string_view part, std::size_t longest) {
    if (part.empty() || part.size() > longest) badName();
    for (const char ch : part) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 32 || byte > 126 || refusedInShortNames.find(ch) != std::string_view::npos) badName();
    }
}

}  // namespace

std::string shortName(std::string_view name) {
    // Only one dot is dropped: "NAME.." becomes "NAME.", whose empty extension checkPart refuses,
    // and "." leaves an empty base, refused too.
    if (name.ends_with('.')) name.remove_suffix(1);
    const auto dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    checkPart(base, 8);
    if (isDeviceName(base)) badName();
    if (dot == std::string_view::npos) return upperCased(base);
    const std::string_view extension = name.substr(dot + 1);
    // The split is at the first dot and the refused set contains the dot, so "A.B.C" fails here on
    // its extension "B.C".
    checkPart(extension, 3);
    return upperCased(base) + "." + upperCased(extension);
}

std::string toolPath(const std::vector<std::string>& directories, std::string_view leaf) {
    std::string path = "::/";
    for (const auto& directory : directories) path += directory + "/";
    path += leaf;
    return path;
}

}  // namespace kalventor::dos::image
