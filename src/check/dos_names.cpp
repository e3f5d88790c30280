/*
 * Turns names as typed on a line into full upper-case DOS names, and scans text for variables.
 * Both full-name functions go through parsed, which completes the name from the current place
 * before dos::parseDosName splits it; a name refused there comes back as nullopt, not as an
 * exception. The other public functions just read text and need no place.
 */
#include "check/dos_names.h"

#include "platform/dos/dos_name.h"
#include "platform/dos_error.h"

namespace kalventor::check {

namespace {

std::optional<dos::DosPath> parsed(std::string_view name, const Place& place, dos::NameKind kind) {
    std::string text;
    const bool hasDrive = name.size() >= 2 && name[1] == ':';
    if (hasDrive) {
        text = name.substr(0, 2);
        name.remove_prefix(2);
        // Another drive's current directory is its root.
        if (!name.starts_with('\\') && !name.starts_with('/')) text += '\\';
        // With the current directory C:\DOS\, "c:EDIT.COM" starts from there and becomes
        // C:\DOS\EDIT.COM. The typed letter is upper-cased for the comparison, so the place must
        // hold its drive in upper case.
        if (dos::upperCased(text.substr(0, 1))[0] == place.drive() && !name.starts_with('\\') && !name.starts_with('/'))
            text = place.directory;
    } else if (name.starts_with('\\') || name.starts_with('/')) {
        text = place.directory.substr(0, 2);
    } else {
        text = place.directory;
    }
    text += name;
    try {
        return dos::parseDosName(text, kind);
    } catch (const DosError&) {
        return std::nullopt;
    }
}

std::string directoryText(const dos::DosPath& path) {
    std::string text{path.drive, ':', '\\'};
    for (const auto& directory : path.directories) text += dos::upperCased(directory) + "\\";
    return text;
}

}  // namespace

std::optional<std::string> fullDosName(std::string_view name, const Place& place) {
    const auto path = parsed(name, place, dos::NameKind::file);
    if (!path) return std::nullopt;
    return directoryText(*path) + dos::upperCased(path->leaf);
}

std::optional<std::string> fullDirectoryName(std::string_view name, const Place& place) {
    const auto path = parsed(name, place, dos::NameKind::fileOrDirectory);
    if (!path) return std::nullopt;
    std::string text = directoryText(*path);
    // With an empty leaf the directories are already complete, and adding it would double the
    // backslash.
    if (!path->leaf.empty()) text += dos::upperCased(path->leaf) + "\\";
    return text;
}

std::string_view baseName(std::string_view fullName) noexcept {
    const auto slash = fullName.find_last_of("\\:");
    return slash == std::string_view::npos ? fullName : fullName.substr(slash + 1);
}

// A dot in a directory's name does not count: C:\DOS.622\EDIT has no extension.
bool hasExtension(std::string_view fullName) noexcept { return baseName(fullName).find('.') != std::string_view::npos; }

bool usesOtherVariable(std::string_view text, std::string* found) {
    for (std::size_t at = text.find('%'); at != std::string_view::npos; at = text.find('%', at + 1)) {
        if (at + 1 < text.size() && text[at + 1] == '%') {
            ++at;  // %% stands for one %
            continue;
        }
        std::string name;
        const auto end = text.find('%', at + 1);
        if (at + 1 < text.size() && text[at + 1] >= '0' && text[at + 1] <= '9') {
            name = text.substr(at, 2);  // a batch parameter
        } else if (end == std::string_view::npos) {
            // No % is left to close this one, and so none to open another.
            return false;
        } else {
            const std::string upper = dos::upperCased(text.substr(at + 1, end - at - 1));
            if (upper == "PATH" || upper == "CONFIG") {
                // Jumps to the closing %, which would else be taken as the next opening one: in
                // "%PATH%;%TEMP%" the search goes on after index 5 and finds %TEMP% at 7.
                at = end;
                continue;
            }
            name = "%" + std::string(text.substr(at + 1, end - at - 1)) + "%";
        }
        if (found != nullptr) *found = name;
        return true;
    }
    return false;
}

}  // namespace kalventor::check
