#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/dos_name.h"
#include "platform/dos/host_calls.h"
#include "platform/dos/unique_fd.h"

namespace kalventor::dos {

// A host directory reached from a drive, held open.
struct HostDirectory {
    UniqueFd root;     // the drive's directory: nothing is ever reached above it
    UniqueFd fd;       // the directory itself, opened beneath the root
    std::string path;  // its host path relative to the root; "." for the root
    std::string pathOf(std::string_view leaf) const;
};

// The names in a directory, sorted byte-wise, "." and ".." left out; the fd
// stays usable and unmoved. Throws DosError as a failed walk.
std::vector<std::string> hostNames(const HostCalls& calls, int directoryFd);

// Maps drive letters to host directories and DOS names to host names. Every
// look-up reads the directories afresh, so files made on the host while the
// program runs are found. Every name is resolved beneath the drive's
// directory: no component, "..", absolute path or symbolic link reaches out of
// it (a link pointing out resolves as if the drive's directory were /).
class DriveResolver {
public:
    DriveResolver(std::map<char, std::filesystem::path> drives, const HostCalls& calls);

    // Walks to the directory of a name (its `directories`). Throws DosError:
    // pathNotFound (76) for an unmapped drive or a missing directory,
    // diskNotReady (71) when a mapped drive's own directory is missing, others
    // as the host refuses.
    HostDirectory openDirectory(const DosPath& path) const;

    // The host name of the entry that a DOS name means: an exact match first,
    // then among the entries equal but for case the one that sorts first
    // byte-wise, so the same files always give the same choice.
    std::optional<std::string> findEntry(const HostDirectory& directory, std::string_view dosName) const;

    // Every entry with a DOS name, as {host name, DOS name}, sorted by host
    // name.
    std::vector<std::pair<std::string, std::string>> entries(const HostDirectory& directory) const;

    // openat2 beneath `root` (RESOLVE_IN_ROOT), or the same walk done by
    // hand where the kernel has no openat2: the fd, or -errno.
    static int openBeneath(int root, const std::string& relative, int flags, unsigned mode = 0,
                           const HostCalls& calls = realHostCalls()) noexcept;

    const HostCalls& calls() const noexcept { return *calls_; }

    const std::map<char, std::filesystem::path>& drives() const noexcept { return drives_; }

private:
    std::map<char, std::filesystem::path> drives_;
    const HostCalls* calls_;
};

}  // namespace kalventor::dos
