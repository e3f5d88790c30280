/*
 * Makes a copy by opening the target directory, creating a fresh file in it, copying the source
 * descriptor into that file, and syncing both file and directory. The directory stays open as a
 * descriptor throughout, so creation, sync and clean-up after a failure act on the very directory
 * that was checked. The object itself holds just a path and the host calls; a non-empty path means
 * a finished copy, which moves pass on and remove() deletes.
 */
#include "platform/dos/old_text_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>
#include <vector>

#include "platform/dos/host_errors.h"
#include "platform/dos/unique_fd.h"
#include "platform/dos_error.h"

namespace kalventor::dos {

namespace {

constexpr mode_t privateDirectoryMode = 0700;
constexpr mode_t privateFileMode = 0600;

[[noreturn]] void refuse() { throw DosError(ErrorCode::permissionDenied); }

// Opens `directory`, making what is missing of it 0700; the last part must
// be a real directory of the user's that no one else may enter (one made by
// someone else, or opened to others, would show them the text).
UniqueFd openPrivateDirectory(const HostCalls& calls, const std::filesystem::path& directory) {
    if (directory.empty() || !directory.is_absolute() || directory.filename().empty()) refuse();
    // The walk starts at the root and opens one part at a time relative to the last, so each new
    // directory is made inside one already held open.
    UniqueFd current(calls.open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (!current) throwHostError(errno, HostOperation::writing);
    std::vector<std::filesystem::path> parts;
    for (const auto& part : directory.relative_path())
        if (!part.empty() && part != ".") parts.push_back(part);
    for (std::size_t index = 0; index < parts.size(); ++index) {
        const std::filesystem::path& part = parts[index];
        // EEXIST is no proof of a directory, since a file or link may have the name; the openat
        // below decides.
        if (calls.mkdirat(current.get(), part.c_str(), privateDirectoryMode) != 0 && errno != EEXIST)
            throwHostError(errno, HostOperation::writing);
        // The parents may be links (a home directory elsewhere); the last
        // part must be the directory itself.
        const int noFollow = index + 1 == parts.size() ? O_NOFOLLOW : 0;
        UniqueFd next(calls.openat(current.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | noFollow, 0));
        if (!next) {
            if (errno == ELOOP || errno == ENOTDIR) refuse();
            throwHostError(errno, HostOperation::writing);
        }
        current = std::move(next);
    }
    struct stat status;
    if (calls.fstat(current.get(), &status) != 0) throwHostError(errno, HostOperation::writing);
    // Tested on the open descriptor, so the directory checked is the one used. Any group or other
    // bit refuses it: 0750 & 077 leaves 050, while 0700 leaves 0.
    if (status.st_uid != ::geteuid() || (status.st_mode & 077) != 0) refuse();
    return current;
}

// For "A.BAS" in process 812 the first name is "A.BAS.812-1.old"; the process id separates running
// programs, the counter calls within one.
std::string copyName(std::string_view fileName) {
    static std::atomic<unsigned> counter{0};
    return std::string(fileName) + "." + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".old";
}

// Returns 0 or an errno value. Reading by offset starts at byte 0 wherever the source's file
// position stands, and leaves that position alone.
int copyAll(const HostCalls& calls, int source, int target) {
    char block[64 * 1024];
    for (off_t at = 0;;) {
        const ssize_t got = calls.pread(source, block, sizeof block, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) return 0;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = calls.write(target, block + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            // A write of 0 bytes sets no errno, so it is reported as a full disk rather than
            // retried without end.
            if (put <= 0) return put == 0 ? ENOSPC : errno;
            done += put;
        }
        at += got;
    }
}

}  // namespace

OldTextCopy::OldTextCopy(OldTextCopy&& other) noexcept
    : calls_(other.calls_), path_(std::exchange(other.path_, {})) {}

// The path held before is forgotten, but its file stays on disk.
OldTextCopy& OldTextCopy::operator=(OldTextCopy&& other) noexcept {
    calls_ = other.calls_;
    path_ = std::exchange(other.path_, {});
    return *this;
}

OldTextCopy OldTextCopy::make(const HostCalls& calls, const std::filesystem::path& directory, std::string_view fileName,
                              int source) {
    const UniqueFd place = openPrivateDirectory(calls, directory);
    std::string name;
    UniqueFd file;
    for (int attempt = 0; !file; ++attempt) {
        name = copyName(fileName);
        file.reset(calls.openat(place.get(), name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC,
                                privateFileMode));
        // A taken name gets another try with the next counter value, up to 101 tries in all; any
        // other error ends the loop at once.
        if (!file && (errno != EEXIST || attempt == 100)) throwHostError(errno, HostOperation::writing);
    }
    int error = copyAll(calls, source, file.get());
    if (error == 0 && calls.fsync(file.get()) != 0) error = errno;
    // Syncing the file alone may not save its name; the directory entry needs its own sync.
    if (error == 0 && calls.fsync(place.get()) != 0) error = errno;
    if (error != 0) {
        calls.unlinkat(place.get(), name.c_str(), 0);
        throwHostError(error, HostOperation::writing);
    }
    OldTextCopy copy;
    copy.calls_ = &calls;
    copy.path_ = (directory / name).string();
    return copy;
}

void OldTextCopy::remove() noexcept {
    // Also guards calls_, which is null in a default-made object.
    if (path_.empty()) return;
    calls_->unlink(path_.c_str());
    path_.clear();
}

}  // namespace kalventor::dos
