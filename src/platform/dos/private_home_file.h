#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/host_calls.h"

namespace kalventor::dos {

// Writes `lines` (each ended by CR LF, as a DOS text file) to a new file
// `fileName` in `home`, readable by its owner alone (0600) from its first
// instant and never over an existing file; synced before it returns. Returns
// its path; throws std::system_error with the host's reason on any failure
// (the partial file is removed).
std::filesystem::path writePrivateFileInHome(const std::filesystem::path& home, std::string_view fileName,
                                             const std::vector<std::string>& lines,
                                             const HostCalls& calls = realHostCalls());

}  // namespace kalventor::dos
