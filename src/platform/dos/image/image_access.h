#pragma once

#include <sys/stat.h>

#include <filesystem>

#include "platform/dos/host_calls.h"
#include "platform/dos/unique_fd.h"

// Whether a disk image may be written now. An emulator running the image
// keeps its own picture of the file system and would overwrite, or be
// confused by, whatever is changed under it: such an image is only read.
namespace kalventor::dos::image {

enum class WriteRefusal {
    none,
    readOnly,  // no write bit on the image (root included), or the host refuses writing
    inUse,     // another process holds a lock on it or has it open for writing
};

struct WriteAccess {
    UniqueFd image;  // open for reading and writing, locked, when not refused
    WriteRefusal refusal = WriteRefusal::none;
};

// Opens the image for writing and takes an open-file-description write lock on
// the whole of it, held while `image` stays open: a process that locks its
// images (QEMU does) can neither be running on it nor start meanwhile. A
// flock held by another process, shared or exclusive, means in use too. Then
// looks through /proc for another process holding it open for writing (other
// emulators take no locks). Throws DosError diskNotReady (71) when the image is
// gone.
WriteAccess openForWriting(const std::filesystem::path& image, const HostCalls& calls = realHostCalls());

// True when a process other than this one has the file open for writing, as
// far as /proc shows the processes this user may inspect.
bool openForWritingElsewhere(const struct stat& file);

}  // namespace kalventor::dos::image
