/*
 * Turns a value the user gave into an image path with an optional partition number, and back into
 * text. The whole value is tried as a file first, so a file whose own name ends in a colon and
 * digits is still reached by that name.
 */
#include "platform/dos/image/image_setting.h"

#include <system_error>

#include "platform/dos/image/image_format.h"

namespace kalventor::dos::image {

std::optional<ImageSetting> imageSettingOf(const std::filesystem::path& value) {
    std::error_code error;
    if (std::filesystem::is_regular_file(value, error)) return ImageSetting{value, std::nullopt};
    const std::string text = value.string();
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    const std::string number = text.substr(colon + 1);
    // Three digits at most keep std::stoi below within an int, so it cannot throw: "disk.img:12"
    // gives 12, while "disk.img:" and "disk.img:-1" give no setting.
    if (number.empty() || number.size() > 3 || number.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const std::filesystem::path image = text.substr(0, colon);
    if (!std::filesystem::is_regular_file(image, error)) return std::nullopt;
    // A partition the table does not have is found missing when the drive is used.
    return ImageSetting{image, std::stoi(number)};
}

std::optional<ImageSetting> diskImageSettingOf(const std::filesystem::path& value) {
    auto setting = imageSettingOf(value);
    if (!setting || !isDiskImage(setting->image)) return std::nullopt;
    return setting;
}

std::string imageSettingText(const ImageSetting& setting) {
    std::string text = setting.image.string();
    if (setting.partition) text += ":" + std::to_string(*setting.partition);
    return text;
}

}  // namespace kalventor::dos::image
