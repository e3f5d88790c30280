#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <ostream>

namespace kalventor::testing {

// Who owns a file and its permission bits, as a test compares them.
struct Owned {
    uid_t uid;
    gid_t gid;
    mode_t mode;
    friend bool operator==(const Owned&, const Owned&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Owned& o) {
        return out << o.uid << ":" << o.gid << " 0" << std::oct << o.mode << std::dec;
    }
};

// The name itself, not what a link at it leads to.
inline Owned ownedOf(const std::filesystem::path& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return {status.st_uid, status.st_gid, status.st_mode & 07777};
}

}  // namespace kalventor::testing
