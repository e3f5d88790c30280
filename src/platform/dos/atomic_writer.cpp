#include "platform/dos/atomic_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

#include "platform/dos/host_errors.h"

namespace kalventor::dos {

namespace {

constexpr std::size_t flushThreshold = 16 * 1024;
constexpr mode_t newFileMode = 0666;  // less the umask, as every new host file

std::string uniqueTemporaryName() {
    static std::atomic<unsigned> counter{0};
    return ".KALVENTOR-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".TMP";
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(HostDirectory directory, std::string leaf, std::optional<struct stat> old,
                                   WriteFaultHook faults)
    : directory_(std::move(directory)), leaf_(std::move(leaf)), faults_(std::move(faults)) {
    if (old) target_ = identityOf(*old);
    const int fd = ::openat(directory_.fd.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, newFileMode);
    if (fd >= 0) {
        file_.reset(fd);
        anonymous_ = true;
    } else if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
        // The file system has no unnamed files: a hidden name, removed on failure.
        for (int attempt = 0; !file_; ++attempt) {
            std::string name = uniqueTemporaryName();
            const int named = ::openat(directory_.fd.get(), name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW,
                                       newFileMode);
            if (named >= 0) {
                file_.reset(named);
                temporaryName_ = std::move(name);
            } else if (errno != EEXIST || attempt == 100) {
                throwHostError(errno, HostOperation::openingToWrite);
            }
        }
    } else {
        throwHostError(errno, HostOperation::openingToWrite);
    }
    if (old) {
        // Keep what the old file was: its permission bits, and its owner when
        // we may give it away (root may; others keep their own).
        if (::fchmod(file_.get(), old->st_mode & 07777) != 0) fail(errno);
        if (::fchown(file_.get(), old->st_uid, old->st_gid) != 0 && errno != EPERM) fail(errno);
    }
}

AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& other) noexcept
    : directory_(std::move(other.directory_)),
      leaf_(std::move(other.leaf_)),
      target_(other.target_),
      faults_(std::move(other.faults_)),
      file_(std::move(other.file_)),
      anonymous_(other.anonymous_),
      temporaryName_(std::exchange(other.temporaryName_, {})),
      buffer_(std::move(other.buffer_)),
      timesSet_(other.timesSet_),
      times_{other.times_[0], other.times_[1]} {}

AtomicFileWriter::~AtomicFileWriter() { abandon(); }

void AtomicFileWriter::abandon() noexcept {
    if (!temporaryName_.empty()) ::unlinkat(directory_.fd.get(), temporaryName_.c_str(), 0);
    temporaryName_.clear();
    file_.reset();
    buffer_.clear();
}

void AtomicFileWriter::fail(int hostError) {
    abandon();
    throwHostError(hostError, HostOperation::writing);
}

void AtomicFileWriter::write(std::string_view bytes) {
    buffer_ += bytes;
    if (buffer_.size() >= flushThreshold) flush();
}

void AtomicFileWriter::flush() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
        if (const int injected = fault(WriteStep::write)) fail(injected);
        const ssize_t written = ::write(file_.get(), buffer_.data() + done, buffer_.size() - done);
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

std::string AtomicFileWriter::linkTemporaryName() {
    for (int attempt = 0;; ++attempt) {
        std::string name = uniqueTemporaryName();
        const std::string self = "/proc/self/fd/" + std::to_string(file_.get());
        if (::linkat(AT_FDCWD, self.c_str(), directory_.fd.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0) return name;
        if (errno != EEXIST || attempt == 100) fail(errno);
    }
}

void AtomicFileWriter::commit() {
    if (!file_) fail(EBADF);
    flush();
    if (timesSet_ && ::futimens(file_.get(), times_) != 0) fail(errno);
    if (const int injected = fault(WriteStep::sync)) fail(injected);
    if (::fsync(file_.get()) != 0) fail(errno);
    if (anonymous_) {
        if (const int injected = fault(WriteStep::link)) fail(injected);
        if (!target_) {
            // A new file: give it its name directly, with no window in which
            // a second name exists. Someone may have made the name meanwhile;
            // then it is replaced like any old file.
            const std::string self = "/proc/self/fd/" + std::to_string(file_.get());
            if (::linkat(AT_FDCWD, self.c_str(), directory_.fd.get(), leaf_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                file_.reset();
                ::fsync(directory_.fd.get());
                return;
            }
            if (errno != EEXIST) fail(errno);
        }
        temporaryName_ = linkTemporaryName();
    }
    if (const int injected = fault(WriteStep::rename)) fail(injected);
    if (::renameat(directory_.fd.get(), temporaryName_.c_str(), directory_.fd.get(), leaf_.c_str()) != 0) fail(errno);
    temporaryName_.clear();
    file_.reset();
    // The rename is done: the new file is the target whatever the directory's
    // flush says, so its failure is not reported as a failed write.
    ::fsync(directory_.fd.get());
}

}  // namespace kalventor::dos
