#pragma once

#include <optional>
#include <string>
#include <variant>

#include "platform/dos/dos_settings.h"

namespace kalventor {

// What the editor starts with: its drives, and the document it loads after
// the title screen (a DOS name, code page 437), if any.
struct StartingPoint {
    DosSettings settings;
    std::optional<std::string> document;
};

// Why `kalventor ARGUMENT` cannot start: one line for standard error, with
// the name as the user gave it.
struct StartRefusal {
    std::string message;
};

// `kalventor ARGUMENT` over the settings of the environment (`driveCIsSet`:
// KALVENTOR_DRIVE_C is among them):
// - a directory or a file that holds a disk image (optionally ":N"): C:, in
//   place of the settings' own, used as KALVENTOR_DRIVE_C would be;
// - a DOS name with its drive ("C:\CONFIG.SYS"), which no host file has: that
//   document on the settings' own drives, its name written out whole
//   ("c:/dos/../config.sys" is C:\config.sys);
// - any other name: a host file, existing or not, whose directory must
//   exist. Inside the directory drive of KALVENTOR_DRIVE_C it is named from
//   that drive's root (C: stays); anywhere else, or where that name would be
//   no DOS name, its directory becomes C: and it is named at its root.
//   Refused when not even the name at the root is a DOS name: a character
//   outside code page 437 or one DOS refuses, or more than the file-name
//   field holds.
std::variant<StartingPoint, StartRefusal> startingPointOf(const std::string& argument, DosSettings settings,
                                                          bool driveCIsSet);

}  // namespace kalventor
