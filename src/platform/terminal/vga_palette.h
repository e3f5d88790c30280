#pragma once

#include <array>
#include <cstdint>

// The sixteen colours of the VGA text screen, by BIOS colour number, and how
// they are named on terminals that have only the sixteen ANSI colours.
namespace kalventor::vga {

// 0xRRGGBB of each colour as the VGA palette shows it.
inline constexpr std::array<std::uint32_t, 16> rgb{
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The ANSI colour of each VGA colour: the two orders differ in blue and red.
inline constexpr std::array<std::uint8_t, 16> ansi{0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// The VGA colour of an ANSI colour 0-15 (ansi is its own inverse).
constexpr int fromAnsi(int index) { return ansi[static_cast<std::size_t>(index & 15)]; }

}  // namespace kalventor::vga
