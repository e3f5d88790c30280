#include "platform/dos/atomic_writer.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/dos/copy_target.h"
#include "platform/dos/host_errors.h"
#include "platform/dos/old_text_copy.h"
#include "platform/dos/save_temporaries.h"

namespace kalventor::dos {

namespace {

constexpr std::size_t flushThreshold = 16 * 1024;
// Mode of every new file while it is written: only its owner may read the
// text before it is complete, whoever may read it afterwards.
constexpr mode_t privateMode = 0600;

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

// The directory will not take a new file from this user, though the file
// itself may be written.
bool directoryRefuses(int error) noexcept { return error == EACCES || error == EPERM; }

}  // namespace

AtomicFileWriter::AtomicFileWriter(HostDirectory directory, std::string leaf, UniqueFd oldFile,
                                   const struct stat* oldStatus, const WriteRules& rules,
                                   std::filesystem::path oldTextDirectory, const HostCalls& calls)
    : directory_(std::move(directory)),
      leaf_(std::move(leaf)),
      oldTextDirectory_(std::move(oldTextDirectory)),
      rules_(rules),
      calls_(&calls) {
    removeAbandonedTemporaries(calls, directory_.fd.get());
    if (oldStatus) {
        oldStatus_ = *oldStatus;
        target_ = identityOf(*oldStatus);
        keepOld_ = !(rules.source && copyTargetShowsMore(calls, oldFile.get(), *oldStatus, *rules.source));
        if (keepOld_) {
            if (const int error = readKeeping(calls, oldFile.get(), *oldStatus, keeping_))
                throwHostError(error, HostOperation::openingToWrite);
            oldFile_ = std::move(oldFile);
        }
    }
    oldFile.reset();
    if (!keepOld_) newFileMode_ = (rules.exactMode ? rules.newFileMode : rules.newFileMode & ~currentUmask()) & 0777;
    try {
        if (keepOld_ && oldStatus_.st_nlink > 1) {
            startInPlace();
            return;
        }
        createTemporary();
        if (inPlace_) return;
        if (keepOld_) {
            if (!keepsOldOwner(file_.get())) {
                startInPlace();
                return;
            }
            giveInodeFlags(calls, file_.get(), keeping_);
            oldFile_.reset();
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

// The new file: unnamed where the host allows, else under a hidden name;
// or, where the directory refuses a new file of an old one, the write in
// place.
void AtomicFileWriter::createTemporary() {
    const HostCalls& calls = *calls_;
    // A plain new name gets the kernel's own mode (umask, a default ACL);
    // every other file's mode is given as it takes its place.
    const bool kernelMode = !target_ && !rules_.exactMode && !rules_.group;
    const int fd =
        calls.openat(directory_.fd.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, kernelMode ? rules_.newFileMode : privateMode);
    if (fd >= 0 && procReaches(calls, fd)) {
        file_.reset(fd);
        anonymous_ = true;
        newFileModeGiven_ = kernelMode;
        lockTemporary(calls, fd);  // no one else can reach it yet
        return;
    }
    const int error = errno;
    if (fd >= 0) {
        ::close(fd);
    } else if (keepOld_ && directoryRefuses(error)) {
        return startInPlace();
    } else if (error != EOPNOTSUPP && error != EISDIR && error != EINVAL) {
        throwHostError(error, HostOperation::openingToWrite);
    }
    if (const int named = createNamed(); named != 0) {
        if (keepOld_ && directoryRefuses(named)) return startInPlace();
        throwHostError(named, HostOperation::openingToWrite);
    }
}

// A hidden name, private from its first instant, locked as this save's
// before it is written: 0 or the errno.
int AtomicFileWriter::createNamed() {
    const HostCalls& calls = *calls_;
    for (int attempt = 0; !file_; ++attempt) {
        if (attempt > 100) return EEXIST;
        std::string name = newTemporaryName();
        UniqueFd fd(calls.openat(directory_.fd.get(), name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW,
                                 privateMode));
        if (!fd) {
            if (errno != EEXIST) return errno;
            continue;
        }
        // A removal of abandoned temporaries may have taken it between the
        // creation and the lock: then another name.
        struct stat held, named;
        if (!lockTemporary(calls, fd.get()) || calls.fstat(fd.get(), &held) != 0 ||
            calls.fstatat(directory_.fd.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            identityOf(held) != identityOf(named))
            continue;
        file_ = std::move(fd);
        temporary_ = TemporaryName(calls, directory_.fd.get(), std::move(name));
    }
    return 0;
}

// Gives the new file the old owner and group: false where the host will not
// (only a privileged process may give a file away).
bool AtomicFileWriter::keepsOldOwner(int fd) {
    const int error = giveOwner(*calls_, fd, keeping_);
    if (error == 0) return true;
    if (error == EPERM) return false;
    abandon();
    throwHostError(error, HostOperation::writing);
}

// The old file is written through: its text is staged in memory until the
// commit, so that a failure before it leaves the file untouched.
void AtomicFileWriter::startInPlace() {
    abandon();
    anonymous_ = false;
    if (oldTextDirectory_.empty()) throw DosError(ErrorCode::permissionDenied);
    const int staged = calls_->memfd_create("kalventor-save", MFD_CLOEXEC);
    if (staged < 0) throwHostError(errno, HostOperation::openingToWrite);
    file_.reset(staged);
    inPlace_ = true;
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

// What the file is to be beyond its text, given as it takes the target's
// place: what the old file had, or a new file's mode (and group).
void AtomicFileWriter::giveFinalMode() {
    const HostCalls& calls = *calls_;
    if (keepOld_) {
        if (const int error = giveAttributesAndMode(calls, file_.get(), keeping_)) fail(error);
        return;
    }
    if (newFileModeGiven_) return;
    mode_t mode = newFileMode_;
    if (rules_.group && calls.fchown(file_.get(), static_cast<uid_t>(-1), *rules_.group) != 0) mode = privateMode;
    if (calls.fchmod(file_.get(), mode) != 0) fail(errno);
}

// The unnamed file could not be linked: its text goes to a named file, which
// then takes its place.
void AtomicFileWriter::moveToNamedFile() {
    const HostCalls& calls = *calls_;
    struct stat status;
    if (calls.fstat(file_.get(), &status) != 0) fail(errno);
    UniqueFd unnamed = std::move(file_);
    anonymous_ = false;
    if (const int error = createNamed()) fail(error);
    if (keepOld_) {
        if (!keepsOldOwner(file_.get())) fail(EPERM);  // the unnamed file could be given it
        giveInodeFlags(calls, file_.get(), keeping_);
    } else if (newFileModeGiven_) {
        newFileMode_ = status.st_mode & 0777;
        newFileModeGiven_ = false;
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
    if (identityOf(now) != *target_ || !S_ISREG(now.st_mode) || now.st_nlink != oldStatus_.st_nlink ||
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

// A new name: an unnamed file takes it directly, with no window in which a
// second name exists (a file made under that name meanwhile stays).
void AtomicFileWriter::commitNewName() {
    const HostCalls& calls = *calls_;
    if (anonymous_) {
        giveFinalMode();
        if (timesSet_ && calls.futimens(file_.get(), times_) != 0) fail(errno);
        if (calls.fsync(file_.get()) != 0) fail(errno);
        struct stat status;
        if (calls.fstatat(directory_.fd.get(), leaf_.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) changedUnderUs();
        if (linkAnonymous(leaf_)) return settle();
        if (anonymous_) changedUnderUs();  // not moved to a named file: the name exists
    }
    if (timesSet_ && calls.futimens(file_.get(), times_) != 0) fail(errno);
    if (calls.fsync(file_.get()) != 0) fail(errno);
    giveFinalMode();
    renameOntoNewName();
    settle();
}

// The old text first goes whole to the private copy; only then is the file
// written, cut to the new length and synced, and the copy removed.
void AtomicFileWriter::commitInPlace() {
    const HostCalls& calls = *calls_;
    struct stat now;
    if (calls.fstatat(directory_.fd.get(), leaf_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) changedUnderUs();
        fail(errno);
    }
    if (identityOf(now) != *target_ || !S_ISREG(now.st_mode) || (now.st_mode & 0222) == 0) changedUnderUs();
    const UniqueFd reading(calls.openat(directory_.fd.get(), leaf_.c_str(),
                                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0));
    struct stat opened;
    if (!reading) {
        if (denial(errno)) changedUnderUs();  // the old text cannot be kept
        fail(errno);
    }
    if (calls.fstat(reading.get(), &opened) != 0) fail(errno);
    if (identityOf(opened) != *target_) changedUnderUs();
    OldTextCopy copy;
    try {
        copy = OldTextCopy::make(calls, oldTextDirectory_, leaf_, reading.get());
    } catch (...) {
        abandon();
        throw;
    }
    oldTextCopy_ = copy.path();
    copyStagedText();
    copy.remove();
    oldTextCopy_.clear();
    abandon();
    oldFile_.reset();
}

void AtomicFileWriter::copyStagedText() {
    const HostCalls& calls = *calls_;
    const int target = oldFile_.get();
    char block[64 * 1024];
    off_t at = 0;
    for (;;) {
        const ssize_t got = calls.pread(file_.get(), block, sizeof block, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fail(errno);
        if (got == 0) break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = calls.pwrite(target, block + done, static_cast<std::size_t>(got - done), at + done);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) fail(put == 0 ? ENOSPC : errno);
            done += put;
        }
        at += got;
    }
    if (calls.ftruncate(target, at) != 0) fail(errno);
    if (timesSet_ && calls.futimens(target, times_) != 0) fail(errno);
    if (calls.fsync(target) != 0) fail(errno);
}

void AtomicFileWriter::commit() {
    const HostCalls& calls = *calls_;
    if (!file_) fail(EBADF);
    flush();
    if (inPlace_) return commitInPlace();
    if (!target_) return commitNewName();
    for (int attempt = 0; anonymous_ && temporary_.empty(); ++attempt) {
        std::string name = newTemporaryName();
        if (linkAnonymous(name))
            temporary_ = TemporaryName(calls, directory_.fd.get(), std::move(name));
        else if (anonymous_ && attempt == 100)
            fail(EEXIST);
    }
    if (timesSet_ && calls.futimens(file_.get(), times_) != 0) fail(errno);
    if (calls.fsync(file_.get()) != 0) fail(errno);
    checkTargetAgain();
    giveFinalMode();
    if (calls.renameat(directory_.fd.get(), temporary_.c_str(), directory_.fd.get(), leaf_.c_str()) != 0) fail(errno);
    settle();
}

// After the new text has taken its name.
void AtomicFileWriter::settle() noexcept {
    const HostCalls& calls = *calls_;
    temporary_.release();
    // The rename is done: the new file is the target whatever the flushes
    // say (the second is for the mode given at the rename), so their
    // failure is not reported as a failed write.
    calls.fsync(file_.get());
    file_.reset();
    calls.fsync(directory_.fd.get());
}

}  // namespace kalventor::dos
