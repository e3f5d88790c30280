/*
 * Reads the drive mapping and the host paths the DOS services need from environment variables, and
 * writes the mapping back as variables for a child process. Both directions use one variable per
 * drive letter under the same prefix, and a value stands for either a disk image or a directory.
 * The look-up is a parameter, so the reading code does not depend on the process's own
 * environment.
 */
#include "platform/dos/dos_settings.h"

#include <cstdlib>
#include <system_error>

namespace kalventor {

namespace {

constexpr std::string_view drivePrefix = "KALVENTOR_DRIVE_";

std::string valueOf(const EnvironmentLookup& lookup, const std::string& name) {
    // The value is copied at once, since a pointer from getenv may not outlive a later change to
    // the environment. Null must be tested first: a std::string cannot be built from it.
    const char* value = lookup(name.c_str());
    return value ? std::string(value) : std::string();
}

}  // namespace

DosSettings settingsFromEnvironment(const EnvironmentLookup& lookup) {
    DosSettings settings;
    std::error_code error;
    const auto workingDirectory = std::filesystem::current_path(error);
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const std::string value = valueOf(lookup, std::string(drivePrefix) + letter);
        if (value.empty()) continue;
        // An absolute value replaces the working directory in this join: under /home/u, "dos"
        // becomes /home/u/dos, while "/srv/dos" stays as it is.
        const auto path = workingDirectory / value;
        if (auto image = dos::image::imageSettingOf(path))
            settings.images[letter] = std::move(*image);
        else
            settings.drives[letter] = path;
    }
    // Looking in both maps keeps C: from being a directory and an image at once. If the working
    // directory could not be read, C: stays unmapped instead of getting an empty path.
    if (!settings.drives.contains('C') && !settings.images.contains('C') && !error) settings.drives['C'] = workingDirectory;
    settings.printer = valueOf(lookup, "KALVENTOR_LPT1");
    settings.searchPath = valueOf(lookup, "PATH");
    settings.comspec = valueOf(lookup, "COMSPEC");
    settings.homeDirectory = valueOf(lookup, "HOME");
    const std::filesystem::path stateHome = valueOf(lookup, "XDG_STATE_HOME");
    // An unset variable is an empty path, which is not absolute, so it falls through to HOME as a
    // relative one does.
    if (stateHome.is_absolute())
        settings.stateDirectory = stateHome / "kalventor";
    else if (settings.homeDirectory.is_absolute())
        settings.stateDirectory = settings.homeDirectory / ".local" / "state" / "kalventor";
    return settings;
}

DosSettings settingsFromEnvironment() {
    return settingsFromEnvironment([](const char* name) { return std::getenv(name); });
}

std::filesystem::path interpreterBesideProgram() {
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return "kalventor-command";
    const auto directory = program.parent_path();
    // Installed: PREFIX/bin/kalventor and PREFIX/libexec/kalventor/, under
    // whatever prefix the installation chose.
    const auto installed = directory.parent_path() / "libexec" / "kalventor" / "kalventor-command";
    if (std::filesystem::is_regular_file(installed, error)) return installed;
    return directory / "kalventor-command";
}

std::vector<std::string> environmentWithDrives(std::vector<std::string> environment,
                                               const std::map<char, std::filesystem::path>& drives,
                                               const std::map<char, dos::image::ImageSetting>& images) {
    // The old entries must go first: a letter no longer mapped would otherwise reach the child,
    // and a mapped one would appear twice.
    std::erase_if(environment, [](const std::string& entry) { return entry.starts_with(drivePrefix); });
    for (const auto& [letter, directory] : drives)
        environment.push_back(std::string(drivePrefix) + letter + "=" + directory.string());
    for (const auto& [letter, image] : images)
        environment.push_back(std::string(drivePrefix) + letter + "=" + dos::image::imageSettingText(image));
    return environment;
}

}  // namespace kalventor
