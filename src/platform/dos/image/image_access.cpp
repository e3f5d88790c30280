/*
 * Decides whether an image may be written at this moment and hands back a descriptor that keeps it
 * reserved. The checks build on one another: the open itself, the file type and mode bits, a lock
 * over the whole file, a probe with flock, then a scan of other processes' descriptors in /proc. A
 * refusal leaves the descriptor empty and gives its reason, while an open or fstat that fails for
 * other reasons throws.
 */
#include "platform/dos/image/image_access.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dos/host_errors.h"
#include "platform/dos_error.h"

namespace kalventor::dos::image {

namespace {

// /proc mixes process directories with names such as "self" and "meminfo"; only names made of
// digits alone are PIDs.
bool isNumber(const char* name) {
    if (*name == '\0') return false;
    for (; *name != '\0'; ++name)
        if (*name < '0' || *name > '9') return false;
    return true;
}

// The access mode in /proc/PID/fdinfo/FD ("flags:\t0100002").
bool openedForWriting(const std::string& fdinfo) {
    std::FILE* info = std::fopen(fdinfo.c_str(), "re");
    if (info == nullptr) return false;
    char line[256];
    bool writing = false;
    while (std::fgets(line, sizeof line, info) != nullptr) {
        unsigned long flags = 0;
        // The value is octal, hence %lo, and the blank in the format matches the tab. For 0100002
        // the access mode is 2, O_RDWR, which counts as writing.
        if (std::sscanf(line, "flags: %lo", &flags) == 1) {
            writing = (flags & O_ACCMODE) != O_RDONLY;
            break;
        }
    }
    std::fclose(info);
    return writing;
}

bool processHasItOpenForWriting(const std::string& pid, const struct stat& file) {
    const std::string fdDirectory = "/proc/" + pid + "/fd";
    DIR* fds = ::opendir(fdDirectory.c_str());
    if (fds == nullptr) return false;  // gone, or another user's
    bool found = false;
    while (const dirent* entry = ::readdir(fds)) {
        if (!isNumber(entry->d_name)) continue;
        struct stat target;
        // stat follows the link to the open file itself; a descriptor closed since readdir fails
        // here and is passed over.
        if (::stat((fdDirectory + "/" + entry->d_name).c_str(), &target) != 0) continue;
        // Device and inode together identify a file, so one opened through another path or a hard
        // link still matches.
        if (target.st_dev != file.st_dev || target.st_ino != file.st_ino) continue;
        if (openedForWriting("/proc/" + pid + "/fdinfo/" + entry->d_name)) {
            found = true;
            break;
        }
    }
    ::closedir(fds);
    return found;
}

}  // namespace

bool openForWritingElsewhere(const struct stat& file) {
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr) return false;
    const std::string self = std::to_string(::getpid());
    bool found = false;
    while (const dirent* entry = ::readdir(processes)) {
        // This process is left out because openForWriting already holds the image open for writing
        // when it asks.
        if (!isNumber(entry->d_name) || entry->d_name == self) continue;
        if (processHasItOpenForWriting(entry->d_name, file)) {
            found = true;
            break;
        }
    }
    ::closedir(processes);
    return found;
}

WriteAccess openForWriting(const std::filesystem::path& image, const HostCalls& calls) {
    WriteAccess access;
    access.image.reset(calls.open(image.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0));
    if (!access.image) {
        const int error = errno;
        if (error == EACCES || error == EPERM || error == EROFS) {
            access.refusal = WriteRefusal::readOnly;
            return access;
        }
        if (error == ETXTBSY || error == EBUSY) {
            access.refusal = WriteRefusal::inUse;
            return access;
        }
        throwHostError(error, HostOperation::openingDrive);
    }
    struct stat status;
    if (calls.fstat(access.image.get(), &status) != 0) throwHostError(errno, HostOperation::openingDrive);
    if (!S_ISREG(status.st_mode)) throw DosError(ErrorCode::pathNotFound);
    // Root can open a file whatever its mode, so the bits are tested too: 0444 & 0222 is 0 and
    // refuses, 0644 leaves 0200 and passes.
    if ((status.st_mode & 0222) == 0) {
        access.image.reset();
        access.refusal = WriteRefusal::readOnly;
        return access;
    }
    // The zeroed fields matter: start 0 with length 0 covers the file to its end, however far it
    // grows.
    struct flock whole{};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (calls.lock(access.image.get(), &whole) != 0 && (errno == EAGAIN || errno == EACCES)) {
        access.image.reset();
        access.refusal = WriteRefusal::inUse;
        return access;
    }
    // The other kind of lock, which fcntl's do not see: any, shared or
    // exclusive, means another process is using the image. Only looked for,
    // not held: the FAT tools open the image afresh and lock it that way.
    if (calls.flock(access.image.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            access.image.reset();
            access.refusal = WriteRefusal::inUse;
            return access;
        }
    } else {
        calls.flock(access.image.get(), LOCK_UN);
    }
    // A file system without locks (ENOLCK, EINVAL) still gets the /proc look.
    if (openForWritingElsewhere(status)) {
        access.image.reset();
        access.refusal = WriteRefusal::inUse;
    }
    return access;
}

}  // namespace kalventor::dos::image
