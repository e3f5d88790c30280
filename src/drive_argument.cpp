/*
 * Makes the argument drive C: in a copy of the settings, trying it as a directory before a disk
 * image, and keeps C: in only one of the two maps.
 */
#include "drive_argument.h"

#include <filesystem>
#include <system_error>

#include "platform/dos/image/image_setting.h"

namespace kalventor {

std::optional<DosSettings> withDriveC(DosSettings settings, const std::string& argument) {
    std::error_code error;
    const std::filesystem::path path(argument);
    if (argument.empty()) return std::nullopt;
    // With an error code this returns false rather than throwing, so "disk.img:2", normally no
    // existing path, falls through to the image attempt.
    if (std::filesystem::is_directory(path, error)) {
        const auto directory = std::filesystem::absolute(path, error);
        if (error) return std::nullopt;
        settings.images.erase('C');
        settings.drives['C'] = directory;
        return settings;
    }
    auto image = dos::image::diskImageSettingOf(path);
    if (!image) return std::nullopt;
    // Absolute, as the settings of the environment are: the image tools may
    // run elsewhere.
    image->image = std::filesystem::absolute(image->image, error);
    if (error) return std::nullopt;
    // Drops a directory C: inherited from the caller's settings.
    settings.drives.erase('C');
    settings.images['C'] = std::move(*image);
    return settings;
}

}  // namespace kalventor
