#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/host_calls.h"
#include "platform/dos/image/image_volume.h"

// The check made before any write to a FAT volume, so that a damaged volume
// is never made worse: the tools follow a looping or cross-linked chain, or
// trust one FAT copy over another, and their write then spreads the damage.
// Only what the write touches is looked at: the chains of one directory's
// entries, as the tools show them (mshowfat), and the sectors of the FAT
// copies the write can change, read from the image.
namespace kalventor::dos::image {

// What one write does in one directory.
struct WriteReach {
    std::vector<std::string> directories;  // the directory, short names from the root
    std::vector<std::string> files;        // the existing entries it replaces, deletes or renames
    std::uint64_t newBytes = 0;            // what it writes anew (0: it allocates nothing)
};

// Why the volume must not be written as `reach` says; nullopt when it is
// sound there: the chains of those files and of the directory hold no loop
// and no cluster outside the volume and share no cluster with another entry
// of the directory, and the FAT copies agree in every FAT sector the write
// can change (the first, those of the chains, those of the free clusters it
// would take). Throws DosError deviceIoError (57) when the volume cannot be
// read to tell, diskNotReady (71) when the tools cannot be started.
std::optional<std::string> fatDamage(const ImageVolume& volume, const HostCalls& calls, const WriteReach& reach);

// The clusters of each entry in what mshowfat printed, in its order: a line
// "::/DIR/NAME <2-5> <9>", or "::/DIR/NAME Root directory or empty file" for
// none. A cluster repeats where the tool met a loop.
struct ShownChain {
    std::string name;  // as printed: "::/DIR/NAME"
    std::vector<std::uint32_t> clusters;
};
std::vector<ShownChain> parseShownChains(const std::string& output);

}  // namespace kalventor::dos::image
