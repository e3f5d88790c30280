#pragma once

#include <optional>
#include <string>

#include "platform/dos/dos_settings.h"

namespace kalventor {

// A DRIVE named on the command line: a host directory, or a file that holds a
// disk image ("disk.img", or "disk.img:N" for partition N). Returns
// `settings` with it as C:, in place of their own C:; nullopt when the
// argument names neither.
std::optional<DosSettings> withDriveC(DosSettings settings, const std::string& argument);

}  // namespace kalventor
