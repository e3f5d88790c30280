#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/dos/child_process.h"
#include "platform/dos/unique_fd.h"

// A disk image in a format of its own (qcow2, dynamic VHD, VDI, VMDK) shown
// as a raw disk, for the time of one operation: the image tools' server
// (qemu-nbd) serves it on a Unix socket, and a FUSE mount (nbdfuse) shows
// what it serves as one raw file that the FAT tools open. Both run in a
// directory of their own, 0700, below a 0700 directory of this user's; both
// are started without a shell, end when this process dies (a parent-death
// signal), and are ended, the mount removed and the directory with it, when
// the operation is over. Writes are written through to the image, so a flush
// of the raw file is a flush of the image.
namespace kalventor::dos::image {

// The programs it takes, found beforehand.
struct ServingTools {
    std::string server;        // qemu-nbd
    std::string mount;         // nbdfuse
    std::string unmount;       // fusermount3
    std::string deathSignal;   // setpriv: starts a program with a parent-death signal
    std::string searchPath;    // PATH for them
};

// Serving could not begin: the image is in use (its lock is held), or the
// tools could not open it (`what` says why, in their words).
struct ServingFailed : std::runtime_error {
    ServingFailed(bool imageInUse, const std::string& reason) : std::runtime_error(reason), inUse(imageInUse) {}
    bool inUse;
};

class ServedImage {
public:
    // `driver`: the tools' name of the format. Read-only, the image is
    // opened without the tools' locks, so that one another program holds can
    // still be read and nothing this program holds stops an emulator or a
    // write of this program's own; for writing, the tools lock it as they
    // lock every image they write. Throws ServingFailed, or DosError when the
    // private directory cannot be made.
    ServedImage(const ServingTools& tools, const std::filesystem::path& image, const char* driver, bool writable);
    ServedImage(const ServedImage&) = delete;
    ServedImage& operator=(const ServedImage&) = delete;
    // The mount ended and removed, the server ended once the image is
    // flushed and closed, the directory removed.
    ~ServedImage();

    // The raw disk, while this lives.
    const std::filesystem::path& rawFile() const noexcept { return rawFile_; }

private:
    void startServer(const std::filesystem::path& image, const char* driver, bool writable);
    void startMount(bool writable);
    void end() noexcept;

    ServingTools tools_;
    std::filesystem::path directory_;
    std::filesystem::path rawFile_;
    UniqueFd owner_;  // locked while the directory is in use
    Child server_;
    Child mount_;
    bool mounted_ = false;  // the mount connected: the server ends when it does
};

// Removes what an earlier run left that was killed before it could end its
// helpers: ends a server or mount still running from its directory, removes a
// mount whose helper is gone, and the directory. Directories of runs still
// going are left alone.
void removeStaleServedImages(const ServingTools& tools) noexcept;

}  // namespace kalventor::dos::image
