#include "platform/dos/file_keeping.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kalventor::dos {

namespace {

// The flags a user sets on a file and a new copy of it should carry. Left
// out: immutable and append-only (a file that has them cannot be replaced,
// and a new file with them could not be renamed), and the flags the file
// system keeps for itself (extents, inline data, encryption, case folding,
// verity, DAX).
constexpr int copyableFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL | FS_NOATIME_FL |
                              FS_JOURNAL_DATA_FL | FS_NOTAIL_FL | FS_NOCOW_FL | FS_NOCOMP_FL;

// File capabilities raise the privileges of whoever runs the file; only a
// privileged process may give them, so they follow the text only when such a
// process replaces it (as the kernel drops them when others write a file).
constexpr std::string_view capabilityAttribute = "security.capability";

bool privileged() noexcept { return ::geteuid() == 0; }

// The names in an xattr list ("a\0b\0"); -errno on failure.
int listAttributes(const HostCalls& calls, int fd, std::vector<std::string>& names) {
    for (;;) {
        const ssize_t size = calls.flistxattr(fd, nullptr, 0);
        if (size < 0) return errno == ENOTSUP ? 0 : errno;
        std::string buffer(static_cast<std::size_t>(size), '\0');
        const ssize_t got = calls.flistxattr(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == ERANGE) continue;  // grew meanwhile
        if (got < 0) return errno;
        buffer.resize(static_cast<std::size_t>(got));
        for (std::size_t start = 0; start < buffer.size();) {
            const std::size_t end = buffer.find('\0', start);
            names.push_back(buffer.substr(start, end - start));
            start = end == std::string::npos ? buffer.size() : end + 1;
        }
        return 0;
    }
}

// The value of one attribute; ENODATA when the file has none of that name.
int readAttribute(const HostCalls& calls, int fd, const std::string& name, std::string& value) {
    for (;;) {
        const ssize_t size = calls.fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0) return errno;
        value.assign(static_cast<std::size_t>(size), '\0');
        const ssize_t got = calls.fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got < 0 && errno == ERANGE) continue;
        if (got < 0) return errno;
        value.resize(static_cast<std::size_t>(got));
        return 0;
    }
}

}  // namespace

int readKeeping(const HostCalls& calls, int fd, const struct stat& status, FileKeeping& keeping) {
    keeping.owner = status.st_uid;
    keeping.group = status.st_gid;
    keeping.mode = status.st_mode & 07777;
    int flags = 0;
    if (calls.ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) keeping.inodeFlags = flags & copyableFlags;
    std::vector<std::string> names;
    if (const int error = listAttributes(calls, fd, names)) return error;
    for (auto& name : names) {
        std::string value;
        const int error = readAttribute(calls, fd, name, value);
        if (error == ENODATA) continue;  // removed since the list was read
        if (error) return error;
        keeping.attributes.emplace_back(std::move(name), std::move(value));
    }
    return 0;
}

int giveOwner(const HostCalls& calls, int fd, const FileKeeping& keeping) {
    return calls.fchown(fd, keeping.owner, keeping.group) == 0 ? 0 : errno;
}

void giveInodeFlags(const HostCalls& calls, int fd, const FileKeeping& keeping) noexcept {
    if (!keeping.inodeFlags) return;
    int flags = 0;
    if (calls.ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return;
    int wanted = (flags & ~copyableFlags) | *keeping.inodeFlags;
    if (wanted != flags) calls.ioctl(fd, FS_IOC_SETFLAGS, &wanted);
}

int giveAttributesAndMode(const HostCalls& calls, int fd, const FileKeeping& keeping) {
    const bool mayRaise = privileged();
    // What the new file got by itself (an ACL inherited from the directory's
    // default, say) and the old one did not have would change who may read it.
    std::vector<std::string> present;
    if (const int error = listAttributes(calls, fd, present)) return error;
    for (const auto& name : present) {
        const bool old = std::any_of(keeping.attributes.begin(), keeping.attributes.end(),
                                     [&](const auto& attribute) { return attribute.first == name; });
        if (!old && calls.fremovexattr(fd, name.c_str()) != 0 && errno != ENODATA && name.rfind("security.", 0) != 0)
            return errno;
    }
    for (const auto& [name, value] : keeping.attributes) {
        if (name == capabilityAttribute && !mayRaise) continue;
        std::string current;
        if (readAttribute(calls, fd, name, current) == 0 && current == value) continue;  // given by the kernel already
        if (calls.fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) return errno;
    }
    // Set-user and set-group bits follow only from a process that could set
    // them on any file.
    mode_t mode = keeping.mode;
    if (!mayRaise) mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    if (calls.fchmod(fd, mode) != 0) return errno;
    return 0;
}

}  // namespace kalventor::dos
