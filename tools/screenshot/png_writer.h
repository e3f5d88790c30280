#pragma once

#include <filesystem>
#include <stdexcept>

#include "screen_image.h"

namespace kalventor::screenshot {

struct PngError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Writes the image as a PNG of 16 palette colours, the VGA's. The bytes
// depend on the pixels alone (no time stamp), so an unchanged screen gives an
// unchanged file. Throws PngError when the file cannot be written.
void writePng(const ScreenImage& image, const std::filesystem::path& file);

}  // namespace kalventor::screenshot
