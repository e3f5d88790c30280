#include "start_argument.h"

#include <filesystem>
#include <system_error>

#include "drive_argument.h"
#include "edit/file_name_field.h"
#include "platform/dos/cp437_names.h"
#include "platform/dos/dos_name.h"
#include "platform/dos_error.h"

namespace kalventor {

namespace {

namespace fs = std::filesystem;

enum class NameFault { none, characters, length };

struct DosNameOf {
    std::string name;  // valid when `fault` is none
    NameFault fault = NameFault::none;
};

// The DOS name of the host file at `relative` below the root of C:. Every
// component must come back from DOS as it is: UTF-8 of code page 437, no
// separator of DOS's own, nothing DOS refuses; and the whole must fit in the
// file-name field, as a name the user could have typed.
DosNameOf dosNameOf(const fs::path& relative) {
    std::string name = "C:";
    for (const auto& component : relative) {
        if (component == ".") continue;
        const auto dos = dos::nameFromHost(component.string());
        if (!dos || dos->find('\\') != std::string::npos) return {{}, NameFault::characters};
        name += '\\';
        name += *dos;
    }
    try {
        dos::parseDosName(name, dos::NameKind::file);
    } catch (const DosError&) {
        return {{}, NameFault::characters};
    }
    if (name.size() > static_cast<std::size_t>(longestTypedName)) return {{}, NameFault::length};
    return {name, NameFault::none};
}

// A parsed DOS name written out whole: "c:/dos/../config.sys" is
// "C:\config.sys", the File list's C:\CONFIG.SYS.
std::string plainDosName(const dos::DosPath& path) {
    std::string name{path.drive, ':'};
    for (const std::string& directory : path.directories) name += '\\' + directory;
    return name + '\\' + path.leaf;
}

// "C:\CONFIG.SYS", "a:readme.txt": a drive letter and a colon in front.
bool hasDosDrive(const std::string& argument) {
    return argument.size() > 2 && argument[1] == ':' &&
           ((argument[0] >= 'A' && argument[0] <= 'Z') || (argument[0] >= 'a' && argument[0] <= 'z'));
}

// `directory` (canonical) relative to the directory of drive C:, when it
// lies inside; nullopt when it does not, or C: is no directory.
std::optional<fs::path> insideDriveC(const DosSettings& settings, const fs::path& directory) {
    const auto drive = settings.drives.find('C');
    if (drive == settings.drives.end()) return std::nullopt;
    std::error_code error;
    const fs::path root = fs::canonical(drive->second, error);
    if (error) return std::nullopt;
    const fs::path relative = directory.lexically_relative(root);
    if (relative.empty() || *relative.begin() == "..") return std::nullopt;
    return relative;
}

}  // namespace

std::variant<StartingPoint, StartRefusal> startingPointOf(const std::string& argument, DosSettings settings,
                                                          bool driveCIsSet) {
    if (auto drive = withDriveC(settings, argument)) return StartingPoint{std::move(*drive), std::nullopt};
    std::error_code error;
    const fs::path given(argument);
    if (hasDosDrive(argument) && !fs::exists(fs::symlink_status(given, error))) {
        try {
            return StartingPoint{std::move(settings), plainDosName(dos::parseDosName(argument, dos::NameKind::file))};
        } catch (const DosError&) {
            return StartRefusal{"not a DOS file name: " + argument};
        }
    }

    const fs::path leaf = given.filename();
    const fs::path directory = fs::canonical(fs::absolute(given, error).parent_path(), error);
    if (error || leaf.empty() || leaf == "." || leaf == ".." || !fs::is_directory(directory, error))
        return StartRefusal{"no such directory: " + (given.parent_path().empty() ? argument : given.parent_path().string())};

    if (driveCIsSet)
        if (const auto relative = insideDriveC(settings, directory))
            if (DosNameOf named = dosNameOf(*relative / leaf); named.fault == NameFault::none)
                return StartingPoint{std::move(settings), std::move(named.name)};

    DosNameOf named = dosNameOf(leaf);
    switch (named.fault) {
    case NameFault::characters:
        return StartRefusal{"not a name DOS can hold (a character DOS refuses or has not): " + argument};
    case NameFault::length:
        return StartRefusal{"too long for a DOS name (C:\\ and at most " + std::to_string(longestTypedName - 3) +
                            " characters): " + argument};
    case NameFault::none: break;
    }
    settings.images.erase('C');
    settings.drives['C'] = directory;
    return StartingPoint{std::move(settings), std::move(named.name)};
}

}  // namespace kalventor
