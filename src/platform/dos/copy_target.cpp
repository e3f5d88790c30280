#include "platform/dos/copy_target.h"

#include <unistd.h>

#include <cerrno>

namespace kalventor::dos {

namespace {

constexpr const char* accessAclName = "system.posix_acl_access";

bool hasAccessAcl(const HostCalls& calls, int fd) {
    if (calls.fgetxattr(fd, accessAclName, nullptr, 0) >= 0) return true;
    // No ACL, or none possible here; any other answer is taken as one.
    return errno != ENODATA && errno != ENOTSUP;
}

}  // namespace

bool copyTargetShowsMore(const HostCalls& calls, int targetFd, const struct stat& target, const struct stat& source) {
    if (target.st_uid != ::geteuid()) return true;
    // A source that every class may read: no reader of the target is kept
    // out of it.
    if ((source.st_mode & (S_IRUSR | S_IRGRP | S_IROTH)) == (S_IRUSR | S_IRGRP | S_IROTH)) return false;
    const bool sourceGroupReads = (source.st_mode & S_IRGRP) != 0;
    const bool sourceOthersRead = (source.st_mode & S_IROTH) != 0;
    if ((target.st_mode & S_IROTH) && !sourceOthersRead) return true;
    if (target.st_mode & S_IRGRP) {
        const bool groupKeptOut =
            target.st_gid == source.st_gid ? !sourceGroupReads : !(sourceGroupReads && sourceOthersRead);
        if (groupKeptOut) return true;
    }
    return hasAccessAcl(calls, targetFd);
}

}  // namespace kalventor::dos
