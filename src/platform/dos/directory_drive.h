#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string_view>

#include "platform/dos/atomic_writer.h"
#include "platform/dos/drive_resolver.h"
#include "platform/dos/unique_fd.h"
#include "platform/dos/host_calls.h"

namespace kalventor::dos {

// The drives that are host directories, one DOS file operation each: names
// resolved beneath their drive, found without regard to case, new ones made
// upper case. Every failure throws DosError with the code DOS gives.
class DirectoryDrive {
public:
    // A file written in place keeps a copy of its old text in
    // `oldTextDirectory` until the new one is on disk (see AtomicFileWriter).
    DirectoryDrive(std::map<char, std::filesystem::path> drives, std::filesystem::path oldTextDirectory,
                   const HostCalls& calls);

    // An existing regular file, open to read; `status` is its fstat.
    // badFileNameOrNumber (52), badFileName (64), pathNotFound (76),
    // fileNotFound (53) (no such file), pathFileAccessError (75) (a directory
    // or device), ...
    UniqueFd openToRead(std::string_view name, struct stat& status) const;

    // The replacement of a file that may exist. A file whose write bits are all
    // clear is read-only, as DOS marks it: pathFileAccessError (75), even for
    // root. A symbolic link inside the drive is followed, so the file it names
    // is replaced and the link stays. The replacement keeps what the old file
    // was (AtomicFileWriter: owner, mode, attributes, inode), unless `rules`
    // say otherwise; a new file is made as `rules` say.
    AtomicFileWriter startReplacing(std::string_view name, const WriteRules& rules = {}) const;

    // Deletes every regular file that the name (wildcards allowed) matches; a
    // symbolic link is removed, never what it points to. The file that is open,
    // if any, is not deleted: fileAlreadyOpen (55). A read-only file:
    // pathFileAccessError (75). Deletes what it can and then reports the first
    // failure; fileNotFound (53) when nothing matched.
    void deleteMatching(std::string_view name, std::optional<FileIdentity> openFile) const;

    // The file an existing name means (links followed), if there is one.
    std::optional<FileIdentity> existingFile(std::string_view name) const;
    // Its fstat, if there is one.
    std::optional<struct stat> statusOf(std::string_view name) const;

    // True when the name is an existing directory, a drive ("D:") or ends in
    // a separator.
    bool isDirectory(std::string_view name) const;
    // Where a name is on the host, for telling the user: its drive's
    // directory, the host names of its directories and of the file when it
    // exists (else the name as a new file would get it).
    std::filesystem::path hostPathOf(std::string_view name) const;

private:
    DriveResolver resolver_;
    std::filesystem::path oldTextDirectory_;
};

}  // namespace kalventor::dos
