#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kalventor::dos::image {

// A drive that is the FAT volume inside a disk image.
struct ImageSetting {
    std::filesystem::path image;
    std::optional<int> partition;  // 1-4 name one; none: the image itself, else its first FAT partition
    friend bool operator==(const ImageSetting&, const ImageSetting&) = default;
};

// "disk.img" or "disk.img:N": the image and the partition it names; nullopt
// when `value` names no regular file that way. The suffix (up to three
// digits) counts only when `value` itself is not an existing file and the
// part before it is one.
std::optional<ImageSetting> imageSettingOf(const std::filesystem::path& value);
// imageSettingOf for a file that holds a disk image (isDiskImage); nullopt
// for any other value. How a name given on the command line is told to be a
// drive rather than a document.
std::optional<ImageSetting> diskImageSettingOf(const std::filesystem::path& value);
// The text imageSettingOf reads back.
std::string imageSettingText(const ImageSetting& setting);

}  // namespace kalventor::dos::image
