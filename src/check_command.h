#pragma once

#include <optional>
#include <string>

namespace kalventor {

// kalventor --check [DRIVE]: the boot check of the start-up files on the
// drives of the settings, or with DRIVE (a host directory or a disk image)
// as C:. One finding a line on standard output, as compilers write them;
// returns 0 when none is an error, 1 when one is, 2 when the check cannot
// run (a line on standard error says why). Needs no terminal.
int runBootCheck(const std::optional<std::string>& drive);

}  // namespace kalventor
