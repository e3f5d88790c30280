#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/dos/image/served_image.h"
#include "platform/dos/unique_fd.h"

// The raw disk inside an image file, for the FAT tools, for the time of one
// operation: a raw image or a fixed VHD is reached directly; every other
// format is served by the image tools (see ServedImage).
namespace kalventor::dos::image {

struct RawDisk {
    std::unique_ptr<ServedImage> served;  // first: it outlives the file opened on it
    UniqueFd file;                        // the raw disk, open as the image was
    // A fixed VHD: where its footer begins, which no volume may reach.
    std::optional<std::uint64_t> end;

    // The FAT volume at `offset` of the raw disk open as `fd` ends before
    // `end`, where there is one.
    bool holdsVolumeAt(int fd, std::uint64_t offset) const;
};

class RawDisks {
public:
    // The image tools are looked for on `searchPath` (as PATH) only. The
    // first of these made in a process removes what a killed earlier run
    // left (see removeStaleServedImages).
    explicit RawDisks(const std::string& searchPath);

    // The raw disk of `image`, which the caller has opened as `opened`
    // (`status` its fstat): read-only, or for writing and locked (see
    // openForWriting). A served image is opened by the tools only once this
    // process's own lock is dropped, so the tools never count as a user of
    // it. Throws DosError: 76 for an image no tool here can open (a
    // differencing VHD, an encrypted image, a missing backing file, a tool
    // not installed), with a line for the user saying why; 70 when the
    // image's lock was taken meanwhile; 75 for writing a stream-optimized
    // VMDK, which takes no writes in place.
    RawDisk acquire(const std::filesystem::path& image, UniqueFd opened, const struct stat& status) const;

private:
    std::string searchPath_;
};

}  // namespace kalventor::dos::image
