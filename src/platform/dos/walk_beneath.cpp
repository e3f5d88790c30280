#include "platform/dos/walk_beneath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/host_calls.h"
#include "platform/dos/unique_fd.h"

namespace kalventor::dos {

namespace {

constexpr int linkLimit = 40;  // as the kernel's own walk

bool sameFile(const struct stat& a, const struct stat& b) noexcept {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Climbs from `directory` by ".." until the root is met: false where "/" (or
// a directory that cannot be climbed from) comes first, so the directory has
// left the root's tree.
bool stillBeneath(const HostCalls& calls, int directory, int root) {
    struct stat rootStatus, here;
    if (calls.fstat(root, &rootStatus) != 0 || calls.fstat(directory, &here) != 0) return false;
    UniqueFd current(calls.fcntl(directory, F_DUPFD_CLOEXEC, 0));
    while (current) {
        if (sameFile(here, rootStatus)) return true;
        UniqueFd parent(calls.openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC, 0));
        struct stat above;
        if (!parent || calls.fstat(parent.get(), &above) != 0 || sameFile(above, here)) return false;
        current = std::move(parent);
        here = above;
    }
    return false;
}

// The components still to walk, the next one last.
class Pending {
public:
    // Pushes a path so that its first component comes next.
    void push(std::string_view path) {
        std::vector<std::string> parts;
        std::size_t start = 0;
        while (start <= path.size()) {
            const std::size_t slash = std::min(path.find('/', start), path.size());
            if (slash > start) parts.emplace_back(path.substr(start, slash - start));
            start = slash + 1;
        }
        for (auto part = parts.rbegin(); part != parts.rend(); ++part) stack_.push_back(std::move(*part));
    }
    bool empty() const noexcept { return stack_.empty(); }
    std::string next() {
        std::string name = std::move(stack_.back());
        stack_.pop_back();
        return name;
    }

private:
    std::vector<std::string> stack_;
};

// A link's text, or -errno in `error`.
std::string linkText(const HostCalls& calls, int directory, const char* name, int& error) {
    std::string text(4096, '\0');
    const ssize_t length = calls.readlinkat(directory, name, text.data(), text.size());
    if (length < 0) {
        error = errno;
        return {};
    }
    if (static_cast<std::size_t>(length) == text.size()) {
        error = ENAMETOOLONG;
        return {};
    }
    text.resize(static_cast<std::size_t>(length));
    error = 0;
    return text;
}

int walk(const HostCalls& calls, int root, std::string_view relative, int flags, unsigned mode) {
    if (relative.empty()) return -ENOENT;
    // A trailing slash asks for a directory, and follows a link there.
    const bool trailingSlash = relative.back() == '/';
    if (trailingSlash) {
        if ((flags & O_CREAT) != 0) return -EISDIR;
        flags |= O_DIRECTORY;
    }
    const bool followLast =
        trailingSlash || ((flags & O_NOFOLLOW) == 0 && (flags & (O_CREAT | O_EXCL)) != (O_CREAT | O_EXCL));

    // The directories walked down into, the drive's own first: ".." is a step
    // back on this stack, never the host's "..", which could lead out.
    std::vector<UniqueFd> levels;
    levels.emplace_back(calls.fcntl(root, F_DUPFD_CLOEXEC, 0));
    if (!levels.back()) return -errno;

    Pending pending;
    pending.push(relative);
    int links = 0;
    // Where a link was met: its text replaces it in the walk.
    auto follow = [&](int directory, const char* name) -> int {
        if (++links > linkLimit) return -ELOOP;
        int error = 0;
        const std::string target = linkText(calls, directory, name, error);
        if (error != 0) return -error;
        if (target.empty()) return -ENOENT;
        if (target.front() == '/') levels.resize(1);
        pending.push(target);
        return 0;
    };

    while (!pending.empty()) {
        const std::string name = pending.next();
        if (name == ".") continue;
        if (name == "..") {
            if (levels.size() > 1) levels.pop_back();
            continue;
        }
        const int here = levels.back().get();
        if (!pending.empty()) {
            UniqueFd step(calls.openat(here, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0));
            if (!step) return -errno;
            struct stat status;
            if (calls.fstat(step.get(), &status) != 0) return -errno;
            if (S_ISLNK(status.st_mode)) {
                if (const int result = follow(step.get(), ""); result < 0) return result;
                continue;
            }
            if (!S_ISDIR(status.st_mode)) return -ENOTDIR;
            levels.push_back(std::move(step));
            continue;
        }
        // The last component.
        if (!stillBeneath(calls, here, root)) return -EXDEV;
        const int fd = calls.openat(here, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            // O_PATH | O_NOFOLLOW opens a link itself; followed, it is walked.
            struct stat status;
            if (!followLast || (flags & O_PATH) == 0 || calls.fstat(fd, &status) != 0 || !S_ISLNK(status.st_mode))
                return fd;
            ::close(fd);
        } else {
            const int error = errno;
            struct stat status;
            if (!followLast || (error != ELOOP && error != ENOTDIR) ||
                calls.fstatat(here, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(status.st_mode))
                return -error;
        }
        if (const int result = follow(here, name.c_str()); result < 0) return result;
    }
    // The walk ended on a directory (".", "..", or a link to one).
    const int here = levels.back().get();
    if (!stillBeneath(calls, here, root)) return -EXDEV;
    if ((flags & O_CREAT) != 0 && (flags & O_DIRECTORY) == 0) return -EISDIR;
    const int fd = calls.openat(here, ".", (flags & ~(O_CREAT | O_EXCL)) | O_CLOEXEC, mode);
    return fd >= 0 ? fd : -errno;
}

}  // namespace

int walkBeneath(int root, const char* relative, int flags, unsigned mode, const HostCalls& calls) noexcept {
    try {
        return walk(calls, root, relative, flags, mode);
    } catch (const std::bad_alloc&) {
        return -ENOMEM;
    }
}

}  // namespace kalventor::dos
