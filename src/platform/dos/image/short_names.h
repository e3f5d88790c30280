#pragma once

#include <string>
#include <string_view>
#include <vector>

// Names on a FAT volume as DOS stores them: 8.3, upper case. Pure text rules.
namespace kalventor::dos::image {

// The name as FAT stores it: a base of 1 to 8 characters and an optional
// extension of 1 to 3, a-z made A-Z ("config.sys" -> "CONFIG.SYS"; a lone
// trailing dot means no extension, as DOS reads "NAME."). Throws DosError
// badFileName (64) for a longer part, a second dot, a blank, a character below
// 32 or above 126, or one FAT refuses in a short name ("*+,./:;<=>?[\]| and
// DEL). Characters above 126 are refused too: their meaning depends on the
// volume's code page, which the tools reading it may not share. A device's name
// (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with any extension) is no file's: 64.
std::string shortName(std::string_view name);

// The tools' name for an entry: "::/DIR/SUB/LEAF" from checked short names;
// "::/" for the root (`leaf` empty, no directories), "::/DIR/" for a
// directory's own listing (`leaf` empty).
std::string toolPath(const std::vector<std::string>& directories, std::string_view leaf);

}  // namespace kalventor::dos::image
