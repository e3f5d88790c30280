#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/drive_resolver.h"
#include "platform/dos/file_keeping.h"
#include "platform/dos/host_errors.h"
#include "platform/dos/unique_fd.h"
#include "platform/dos/host_calls.h"
#include "platform/dos/temporary_name.h"

namespace kalventor::dos {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

inline FileIdentity identityOf(const struct stat& status) noexcept { return {status.st_dev, status.st_ino}; }

// The replacement of one file: the new content goes to a file of its own in
// the target's directory, which commit() flushes to disk and renames over the
// target. Until commit() has renamed it, the target is untouched; a failure at
// any step, or destruction without commit (the program's end by a signal
// unwinds to here), removes the new file.
//
// The replacement is the old file in all but its text: owner and group (the
// group alone where the host will not give the file away; where it will not
// even give the group, the file is not replaced: 70), permission bits,
// extended attributes and ACLs, inode flags. A file with other hard links is
// not replaced either (70): a rename would leave the other names on the old
// text, and writing into the shared file in place is not safe against a crash.
//
// The new file has no name while it is written (O_TMPFILE) where the file
// system and /proc allow, so even a killed program leaves nothing behind;
// otherwise it has a hidden name and mode 0600 from its first instant.
class AtomicFileWriter {
public:
    // `leaf` is the target's name in `directory`; `oldFile` the target held
    // open when it exists (empty for a new name), `oldStatus` its fstat. A new
    // file gets `newFileMode` less the umask. Throws DosError as openingToWrite.
    AtomicFileWriter(HostDirectory directory, std::string leaf, UniqueFd oldFile, const struct stat* oldStatus,
                     mode_t newFileMode, const HostCalls& calls);
    AtomicFileWriter(AtomicFileWriter&& other) noexcept = default;
    AtomicFileWriter& operator=(AtomicFileWriter&&) = delete;

    // Buffered; a failure throws DosError (writing) and abandons the file.
    void write(std::string_view bytes);
    // The new file's times (COPY keeps the source's date).
    void setTimes(const struct timespec& accessed, const struct timespec& modified);
    // Makes the new file the target, after checking that the target is still
    // what it was at the open: the same file, unchanged in owner, mode and
    // links, and writable; or, for a new name, still absent. Otherwise
    // permissionDenied (70) and what is there stays. Throws DosError (writing)
    // and abandons the file when a step fails; the target is then as it was.
    void commit();

    // The file being replaced, if there is one.
    std::optional<FileIdentity> target() const noexcept { return target_; }
    // After a commit: the host name (in the target's directory) of a second
    // name of the new text that could not be removed; empty when none was left.
    const std::string& leftBehind() const noexcept { return leftBehind_; }

private:
    void flush();
    [[noreturn]] void fail(int hostError);
    [[noreturn]] void changedUnderUs();
    void abandon() noexcept;
    void createNamed(HostOperation operation);
    void giveOldOwner(int fd);
    void finishFile();
    void moveToNamedFile();
    std::string linkTemporaryName();
    bool linkAnonymous(const std::string& name);
    void checkTargetAgain();
    void renameOntoNewName();

    HostDirectory directory_;
    std::string leaf_;
    std::optional<FileIdentity> target_;
    struct stat oldStatus_{};
    FileKeeping keeping_;
    OwnerKept ownerKept_ = OwnerKept::both;
    mode_t newFileMode_ = 0666;  // a new named file's mode at the commit, umask applied
    const HostCalls* calls_;
    UniqueFd file_;
    bool anonymous_ = false;     // O_TMPFILE: no name until linked
    TemporaryName temporary_;    // the new file's name in the directory, once it has one
    std::string buffer_;
    bool timesSet_ = false;
    struct timespec times_[2]{};
    std::string leftBehind_;
};

}  // namespace kalventor::dos
