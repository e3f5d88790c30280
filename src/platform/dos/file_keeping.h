#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/host_calls.h"

namespace kalventor::dos {

// What a file is beyond its bytes, as a replacement must keep it: owner,
// group, permission bits, extended attributes (POSIX ACLs are among them) and
// the inode flags a user sets with chattr.
struct FileKeeping {
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;                 // permission bits, 07777
    std::optional<int> inodeFlags;   // only the copyable ones; none where the file system has no flags
    std::vector<std::pair<std::string, std::string>> attributes;  // name, value
};

// Reads it all from an open file. Returns 0 or the host errno.
int readKeeping(const HostCalls& calls, int fd, const struct stat& status, FileKeeping& keeping);

// Gives the new file the old owner and group. Returns 0 or the host errno:
// EPERM where only a privileged process could give them.
int giveOwner(const HostCalls& calls, int fd, const FileKeeping& keeping);

// The inode flags, on a file still empty (some, like no-copy-on-write, take
// hold only then). A file system that has no flags, or refuses one that is
// only a hint, loses nothing of its text: best effort, never a failure.
void giveInodeFlags(const HostCalls& calls, int fd, const FileKeeping& keeping) noexcept;

// The extended attributes, then the permission bits (in that order: setting
// an access ACL rewrites the group bits, and chmod then sets its mask from
// the old mode, as it was). Returns 0 or the host errno: an ACL that cannot
// be given could leave the file more open than it was, so this is a failure.
int giveAttributesAndMode(const HostCalls& calls, int fd, const FileKeeping& keeping);

}  // namespace kalventor::dos
