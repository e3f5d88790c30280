/*
 * Finds the host directories and entries that DOS names mean, reading directories and opening them
 * beneath the drive's own. openDirectory goes down one component at a time: findEntry lists the
 * directory reached so far and picks a host name, and openBeneath opens the lengthened path from
 * the drive's root. HostDirectory carries the two descriptors and the path between these steps.
 * Host failures are thrown as DosError, except by openBeneath, which returns a negative errno for
 * its caller to turn into one.
 */
#include "platform/dos/drive_resolver.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dos/cp437_names.h"
#include "platform/dos/host_errors.h"
#include "platform/dos/walk_beneath.h"
#include "platform/dos_error.h"

namespace kalventor::dos {

std::vector<std::string> hostNames(const HostCalls& calls, int directoryFd) {
    // The stream takes over the descriptor it is given and closes it, so it gets a duplicate. A
    // duplicate shares its read position with the original, hence the rewind: without it, a second
    // listing would start where the first one ended.
    const int copy = calls.dup(directoryFd);
    if (copy < 0) throwHostError(errno, HostOperation::walkingPath);
    DIR* dir = calls.fdopendir(copy);
    if (dir == nullptr) {
        const int error = errno;
        ::close(copy);
        throwHostError(error, HostOperation::walkingPath);
    }
    ::rewinddir(dir);
    std::vector<std::string> names;
    for (;;) {
        // readdir returns null both at the end and on failure; only errno tells them apart, so it
        // is cleared before each call and saved before closedir can change it.
        errno = 0;
        const dirent* entry = calls.readdir(dir);
        if (entry == nullptr) break;
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    const int error = errno;
    ::closedir(dir);
    if (error != 0) throwHostError(error, HostOperation::walkingPath);
    // findEntry depends on this order, both for its binary search and for its choice among names
    // that differ only in case.
    std::sort(names.begin(), names.end());
    return names;
}

std::string HostDirectory::pathOf(std::string_view leaf) const {
    // Leaving out "." makes the first step from the root "DOS" and the next "DOS/BIN".
    return path == "." ? std::string(leaf) : path + "/" + std::string(leaf);
}

// Only the address of `calls` is kept, so the object must outlive the resolver.
DriveResolver::DriveResolver(std::map<char, std::filesystem::path> drives, const HostCalls& calls)
    : drives_(std::move(drives)), calls_(&calls) {}

int DriveResolver::openBeneath(int root, const std::string& relative, int flags, unsigned mode,
                               const HostCalls& calls) noexcept {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    how.mode = mode;
    how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS;
    // Attempts 0 to 8 allow nine calls at most; if the last is interrupted or raced too, its error
    // is returned.
    for (int attempt = 0;; ++attempt) {
        const long fd = calls.openat2(root, relative.c_str(), &how, sizeof how);
        if (fd >= 0) return static_cast<int>(fd);
        // A kernel before 5.6, or a sandbox that refuses the call: the same
        // resolution, walked a component at a time.
        if (errno == ENOSYS) return walkBeneath(root, relative.c_str(), flags, mode, calls);
        // EAGAIN: a rename raced with the walk; the kernel asks for a retry.
        if ((errno != EAGAIN && errno != EINTR) || attempt == 8) return -errno;
    }
}

HostDirectory DriveResolver::openDirectory(const DosPath& path) const {
    const HostCalls& calls = *calls_;
    const auto drive = drives_.find(path.drive);
    if (drive == drives_.end()) throw DosError(ErrorCode::pathNotFound);
    HostDirectory directory;
    directory.root.reset(calls.open(drive->second.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (!directory.root) throwHostError(errno, HostOperation::openingDrive);
    // A duplicate lets fd be replaced on the way down while root stays open, and serves as the
    // result when the name has no directories.
    directory.fd.reset(calls.dup(directory.root.get()));
    if (!directory.fd) throwHostError(errno, HostOperation::openingDrive);
    directory.path = ".";
    for (const auto& component : path.directories) {
        const auto found = findEntry(directory, component);
        if (!found) throw DosError(ErrorCode::pathNotFound);
        std::string next = directory.pathOf(*found);
        // Opened from the drive's root, not from the current directory, because the descriptor
        // passed in is the limit for .. and links: a link in A to ../B must still reach the B
        // beside A.
        const int fd = openBeneath(directory.root.get(), next, O_RDONLY | O_DIRECTORY, 0, calls);
        if (fd < 0) throwHostError(-fd, HostOperation::walkingPath);
        directory.fd.reset(fd);
        directory.path = std::move(next);
    }
    return directory;
}

std::optional<std::string> DriveResolver::findEntry(const HostDirectory& directory, std::string_view dosName) const {
    const auto names = hostNames(*calls_, directory.fd.get());
    const std::string exact = nameToHost(dosName);
    if (std::binary_search(names.begin(), names.end(), exact)) return exact;
    // The names are sorted: the first one equal but for case is the choice.
    for (const auto& name : names) {
        // A host name without a DOS form gives no value here and is passed over.
        const auto asDos = nameFromHost(name);
        if (asDos && equalsIgnoringCase(*asDos, dosName)) return name;
    }
    return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> DriveResolver::entries(const HostDirectory& directory) const {
    std::vector<std::pair<std::string, std::string>> result;
    for (auto& name : hostNames(*calls_, directory.fd.get()))
        if (auto asDos = nameFromHost(name)) result.emplace_back(std::move(name), std::move(*asDos));
    return result;
}

}  // namespace kalventor::dos
