#include "png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/terminal/vga_palette.h"

namespace kalventor::screenshot {

namespace {

// libpng reports a failure through a callback that must not return: it keeps
// the message and jumps back to the setjmp in writeImage.
void keepMessageAndJump(png_structp png, png_const_charp message) {
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}

// The libpng calls, in a function of their own that holds nothing a jump
// could skip the destruction of. False on failure, with the message in the
// error pointer's string.
bool writeImage(png_structp png, png_infop info, std::FILE* out, const ScreenImage& image, png_bytep row) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, out);
    png_set_IHDR(png, info, ScreenImage::width, ScreenImage::height, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (std::size_t i = 0; i < 16; ++i)
        palette[i] = png_color{static_cast<png_byte>(vga::rgb[i] >> 16), static_cast<png_byte>(vga::rgb[i] >> 8),
                               static_cast<png_byte>(vga::rgb[i])};
    png_set_PLTE(png, info, palette, 16);
    png_write_info(png, info);
    // Two pixels to a byte, the left one in the high half.
    for (int y = 0; y < ScreenImage::height; ++y) {
        for (int x = 0; x < ScreenImage::width; x += 2)
            row[x / 2] = static_cast<png_byte>(image.at(x, y) << 4 | image.at(x + 1, y));
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

void writePng(const ScreenImage& image, const std::filesystem::path& file) {
    // Written beside the target and renamed over it, so a failed run never
    // leaves half a picture in the place of a good one.
    const std::filesystem::path partial = file.string() + ".part";
    std::FILE* out = std::fopen(partial.c_str(), "wb");
    if (!out) throw PngError("cannot create " + partial.string());

    std::string message = "out of memory";
    std::vector<png_byte> row(ScreenImage::width / 2);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, keepMessageAndJump, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const bool written = info && writeImage(png, info, out, image, row.data());
    png_destroy_write_struct(&png, &info);
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) {
        std::filesystem::remove(partial);
        throw PngError(written ? "cannot write " + partial.string() : message);
    }
    std::filesystem::rename(partial, file);
}

}  // namespace kalventor::screenshot
