#include "platform/dos/atomic_writer.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

#include "platform/dos/host_errors.h"

namespace kalventor::dos {

namespace {

constexpr std::size_t flushThreshold = 16 * 1024;
// Mode of every new file while it is written: only its owner may read the
// text before it is complete, whoever may read it afterwards.
constexpr mode_t privateMode = 0600;

std::string uniqueTemporaryName() {
    static std::atomic<unsigned> counter{0};
    return ".KALVENTOR-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".TMP";
}

std::string procPathOf(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// An unnamed file can be given a name only through /proc; without it (a
// chroot, a container without /proc) the file must have a name from the start.
bool procReaches(const HostCalls& calls, int fd) {
    char target[8];
    return calls.readlink(procPathOf(fd).c_str(), target, sizeof target) > 0;
}

// The program is single-threaded, so the moment with umask 0 harms nobody.
mode_t currentUmask() noexcept {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Refusals to link an unnamed file that a named one gets round.
bool linkRefused(int error) noexcept {
    return error == ENOENT || error == EPERM || error == EACCES || error == EOPNOTSUPP || error == EINVAL ||
           error == ENOSYS || error == EXDEV;
}

bool denial(int error) noexcept { return error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY; }

}  // namespace

AtomicFileWriter::AtomicFileWriter(HostDirectory directory, std::string leaf, UniqueFd oldFile,
                                   const struct stat* oldStatus, mode_t newFileMode, const HostCalls& calls)
    : directory_(std::move(directory)), leaf_(std::move(leaf)), calls_(&calls) {
    if (oldStatus) {
        oldStatus_ = *oldStatus;
        target_ = identityOf(*oldStatus);
        if (oldStatus->st_nlink > 1) throw DosError(ErrorCode::permissionDenied);
        if (const int error = readKeeping(calls, oldFile.get(), *oldStatus, keeping_))
            throwHostError(error, HostOperation::openingToWrite);
    }
    oldFile.reset();
    try {
        // A new name gets the kernel's own mode (umask, a default ACL); an
        // old file's mode is given at the commit.
        const int fd = calls.openat(directory_.fd.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, target_ ? privateMode : newFileMode);
        if (fd >= 0 && procReaches(calls, fd)) {
            file_.reset(fd);
            anonymous_ = true;
        } else if (fd >= 0 || errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
            if (fd >= 0) ::close(fd);
            createNamed(HostOperation::openingToWrite);
        } else {
            throwHostError(errno, HostOperation::openingToWrite);
        }
        if (target_) {
            giveOldOwner(file_.get());
            giveInodeFlags(calls, file_.get(), keeping_);
        } else if (!anonymous_) {
            // Created private: the mode it is to have is given at the commit.
            newFileMode_ = newFileMode & ~currentUmask() & 0777;
        }
    } catch (...) {
        abandon();
        throw;
    }
}

void AtomicFileWriter::abandon() noexcept {
    temporary_.remove();
    file_.reset();
    buffer_.clear();
}

void AtomicFileWriter::fail(int hostError) {
    abandon();
    throwHostError(hostError, HostOperation::writing);
}

void AtomicFileWriter::changedUnderUs() {
    abandon();
    throw DosError(ErrorCode::permissionDenied);
}

// A hidden name, private from its first instant: created 0600, never wider
// until the text is complete.
void AtomicFileWriter::createNamed(HostOperation operation) {
    const HostCalls& calls = *calls_;
    for (int attempt = 0; !file_; ++attempt) {
        std::string name = uniqueTemporaryName();
        const int fd = calls.openat(directory_.fd.get(), name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW,
                                privateMode);
        if (fd >= 0) {
            file_.reset(fd);
            temporary_ = TemporaryName(calls, directory_.fd.get(), std::move(name));
        } else if (errno != EEXIST || attempt == 100) {
            const int error = errno;
            abandon();
            throwHostError(error, operation);
        }
    }
}

void AtomicFileWriter::giveOldOwner(int fd) {
    const int error = giveOwner(*calls_, fd, keeping_, ownerKept_);
    if (error == 0) return;
    abandon();
    // Not even the group may be kept: the file would change hands.
    if (error == EPERM) throw DosError(ErrorCode::permissionDenied);
    throwHostError(error, HostOperation::writing);
}

void AtomicFileWriter::write(std::string_view bytes) {
    buffer_ += bytes;
    if (buffer_.size() >= flushThreshold) flush();
}

void AtomicFileWriter::flush() {
    const HostCalls& calls = *calls_;
    std::size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t written = calls.write(file_.get(), buffer_.data() + done, buffer_.size() - done);
        if (written < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        if (written == 0) fail(ENOSPC);
        done += static_cast<std::size_t>(written);
    }
    buffer_.clear();
}

void AtomicFileWriter::setTimes(const struct timespec& accessed, const struct timespec& modified) {
    times_[0] = accessed;
    times_[1] = modified;
    timesSet_ = true;
}

// Pre: the whole text is in the file. Gives it what the old file had (or a
// new file's mode), its times, and flushes it to disk.
void AtomicFileWriter::finishFile() {
    const HostCalls& calls = *calls_;
    if (target_) {
        if (const int error = giveAttributesAndMode(calls, file_.get(), keeping_, ownerKept_)) fail(error);
    } else if (!anonymous_ && calls.fchmod(file_.get(), newFileMode_) != 0) {
        fail(errno);
    }
    if (timesSet_ && calls.futimens(file_.get(), times_) != 0) fail(errno);
    if (calls.fsync(file_.get()) != 0) fail(errno);
}

// The unnamed file could not be linked: its text goes to a named file, which
// then takes its place.
void AtomicFileWriter::moveToNamedFile() {
    const HostCalls& calls = *calls_;
    struct stat status;
    if (calls.fstat(file_.get(), &status) != 0) fail(errno);
    UniqueFd unnamed = std::move(file_);
    anonymous_ = false;
    createNamed(HostOperation::writing);
    if (target_) {
        giveOldOwner(file_.get());
        giveInodeFlags(calls, file_.get(), keeping_);
    } else {
        newFileMode_ = status.st_mode & 0777;
    }
    off_t from = 0;
    while (from < status.st_size) {
        const ssize_t copied = calls.copy_file_range(unnamed.get(), &from, file_.get(), nullptr,
                                                 static_cast<std::size_t>(status.st_size - from), 0);
        if (copied > 0) continue;
        if (copied == 0) fail(EIO);  // the unnamed file is shorter than it was
        if (errno == EINTR) continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) fail(errno);
        // No in-kernel copy here: through a buffer.
        char block[64 * 1024];
        const ssize_t got = calls.pread(unnamed.get(), block, sizeof block, from);
        if (got <= 0) fail(got == 0 ? EIO : errno);
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = calls.write(file_.get(), block + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) fail(put == 0 ? ENOSPC : errno);
            done += put;
        }
        from += got;
    }
    finishFile();
}

// Gives the unnamed file `name`: true when done; false when the name exists,
// or when the host refused and the text has moved to a named file instead
// (anonymous_ is then false).
bool AtomicFileWriter::linkAnonymous(const std::string& name) {
    const HostCalls& calls = *calls_;
    int error = 0;
    if (calls.linkat(AT_FDCWD, procPathOf(file_.get()).c_str(), directory_.fd.get(), name.c_str(),
                               AT_SYMLINK_FOLLOW) != 0)
        error = errno;
    if (error == 0) return true;
    if (error == EEXIST) return false;
    if (!linkRefused(error)) fail(error);
    moveToNamedFile();
    return false;
}

void AtomicFileWriter::checkTargetAgain() {
    const HostCalls& calls = *calls_;
    struct stat now;
    if (calls.fstatat(directory_.fd.get(), leaf_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) changedUnderUs();  // removed: whoever did may not want it back
        fail(errno);
    }
    if (identityOf(now) != *target_ || !S_ISREG(now.st_mode) || now.st_nlink != 1 ||
        (now.st_mode & 07777) != (oldStatus_.st_mode & 07777) || now.st_uid != oldStatus_.st_uid ||
        now.st_gid != oldStatus_.st_gid)
        changedUnderUs();
    // Still ours to write: an immutable flag or a lock set meanwhile.
    const int probe = calls.openat(directory_.fd.get(), leaf_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (probe < 0) {
        if (denial(errno)) changedUnderUs();
        fail(errno);
    }
    ::close(probe);
}

void AtomicFileWriter::renameOntoNewName() {
    const HostCalls& calls = *calls_;
    if (calls.renameat2(directory_.fd.get(), temporary_.c_str(), directory_.fd.get(), leaf_.c_str(), RENAME_NOREPLACE) == 0)
        return;
    if (errno == EEXIST) changedUnderUs();
    if (errno != EINVAL && errno != ENOSYS) fail(errno);
    // A file system without RENAME_NOREPLACE: a second name, which cannot
    // replace anything either, then the first one goes.
    if (calls.linkat(directory_.fd.get(), temporary_.c_str(), directory_.fd.get(), leaf_.c_str(), 0) != 0) {
        if (errno == EEXIST) changedUnderUs();
        fail(errno);
    }
    const std::string second = temporary_.name();
    if (temporary_.remove() != 0) leftBehind_ = directory_.pathOf(second);
}

void AtomicFileWriter::commit() {
    const HostCalls& calls = *calls_;
    if (!file_) fail(EBADF);
    flush();
    finishFile();
    if (anonymous_ && !target_) {
        // A new file: its name directly, with no window in which a second
        // name exists; a file made under that name meanwhile stays.
        struct stat status;
        if (calls.fstatat(directory_.fd.get(), leaf_.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) changedUnderUs();
        if (linkAnonymous(leaf_)) {
            file_.reset();
            calls.fsync(directory_.fd.get());
            return;
        }
        if (anonymous_) changedUnderUs();  // not moved to a named file: the name exists
    } else if (anonymous_) {
        for (int attempt = 0; anonymous_ && temporary_.empty(); ++attempt) {
            std::string name = uniqueTemporaryName();
            if (linkAnonymous(name))
                temporary_ = TemporaryName(calls, directory_.fd.get(), std::move(name));
            else if (anonymous_ && attempt == 100)
                fail(EEXIST);
        }
    }
    if (target_) {
        checkTargetAgain();
        if (calls.renameat(directory_.fd.get(), temporary_.c_str(), directory_.fd.get(), leaf_.c_str()) != 0) fail(errno);
    } else {
        renameOntoNewName();
    }
    temporary_.release();
    file_.reset();
    // The rename is done: the new file is the target whatever the directory's
    // flush says, so its failure is not reported as a failed write.
    calls.fsync(directory_.fd.get());
}

}  // namespace kalventor::dos
