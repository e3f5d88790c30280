/*
 * Names temporary files, recognises those names again, and clears out leftovers. A file lock tells
 * a leftover from a file in use: a save holds the lock through its descriptor, and the kernel
 * drops it when the process ends, however it ends. The sweep therefore deletes just what it can
 * lock itself.
 */
#include "platform/dos/save_temporaries.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cctype>

#include "platform/dos/drive_resolver.h"
#include "platform/dos/unique_fd.h"

namespace kalventor::dos {

namespace {

constexpr std::string_view prefix = ".KALVENTOR-";
constexpr std::string_view suffix = ".TMP";

bool digits(std::string_view text) noexcept {
    if (text.empty()) return false;
    for (const char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

bool sameFile(const struct stat& a, const struct stat& b) noexcept { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

std::string newTemporaryName() {
    static std::atomic<unsigned> counter{0};
    return std::string(prefix) + std::to_string(::getpid()) + "-" + std::to_string(++counter) + std::string(suffix);
}

// ".KALVENTOR-812-3.TMP" leaves "812-3" and passes; "812-" fails on its empty second half,
// "812-3-4" on the second dash.
bool isTemporaryName(std::string_view name) noexcept {
    if (!name.starts_with(prefix) || !name.ends_with(suffix)) return false;
    name.remove_prefix(prefix.size());
    name.remove_suffix(suffix.size());
    const auto dash = name.find('-');
    return dash != std::string_view::npos && digits(name.substr(0, dash)) && digits(name.substr(dash + 1));
}

bool lockTemporary(const HostCalls& calls, int fd) noexcept {
    if (calls.flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    // Only a lock held elsewhere counts as failure; where the host cannot lock at all, the caller
    // may go on. The sweep below takes the opposite side and skips the file on any lock error.
    return errno != EWOULDBLOCK;
}

void removeAbandonedTemporaries(const HostCalls& calls, int directory) noexcept {
    try {
        for (const std::string& name : hostNames(calls, directory)) {
            if (!isTemporaryName(name)) continue;
            // O_NONBLOCK keeps a FIFO with such a name from stalling the open; the S_ISREG test
            // then passes it over.
            const UniqueFd file(
                calls.openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0));
            struct stat locked;
            if (!file || calls.fstat(file.get(), &locked) != 0 || !S_ISREG(locked.st_mode)) continue;
            if (calls.flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;  // a save holds it, or no locks here
            // The name may have come to mean another file between the open and the lock, so it is
            // looked up again and unlinked only if device and inode still match.
            struct stat named;
            if (calls.fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(named, locked))
                calls.unlinkat(directory, name.c_str(), 0);
        }
    } catch (...) {
        // A directory that cannot be listed keeps what it has.
    }
}

}  // namespace kalventor::dos
