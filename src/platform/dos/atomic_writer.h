#pragma once

#include <sys/stat.h>

#include <filesystem>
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

// What a write asks of the file it makes or replaces, beyond its text.
struct WriteRules {
    // A file made new gets these permission bits, less the umask unless
    // `exactMode`; and `group` where the host lets it have that group (else
    // it is made 0600, since the group bits would then open it to others).
    mode_t newFileMode = 0666;
    bool exactMode = false;
    std::optional<gid_t> group;
    // A COPY's source: an existing target that belongs to another user, or
    // that someone who cannot read the source could read, is not kept but
    // replaced by a new file of the writing user's, as a new name would get.
    std::optional<struct stat> source;
};

// The replacement of one file. Mostly the new content goes to a file of its
// own in the target's directory, which commit() flushes to disk and renames
// over the target. Until commit() has renamed it, the target is untouched; a
// failure at any step, or destruction without commit (the program's end by
// a signal unwinds to here), removes the new file. A save killed before
// that leaves a temporary that the next save in the directory removes (see
// save_temporaries.h).
//
// The replacement is the old file in all but its text: owner and group,
// permission bits, extended attributes and ACLs, inode flags. Where a new
// file cannot be that (only a privileged process may give a file away), or
// the file has other hard links (a rename would leave them on the old
// text), or its directory cannot take a new file, the file is written in
// place instead, keeping its inode and so everything it is: first its old
// text is copied to a private directory of the user's (OldTextCopy), then
// the new text is written over it, synced, and only then is the copy
// removed. A failure part way leaves that copy, and oldTextCopy() says where.
//
// The new file has no name while it is written (O_TMPFILE) where the file
// system and /proc allow; otherwise it has a hidden name. Either way it is
// 0600 until it takes the target's place, and only then gets its mode.
class AtomicFileWriter {
public:
    // `leaf` is the target's name in `directory`; `oldFile` the target held
    // open to write when it exists (empty for a new name), `oldStatus` its
    // fstat. `oldTextDirectory` is where a write in place keeps the old text
    // (none: a write in place is refused with 70). Throws DosError as
    // openingToWrite.
    AtomicFileWriter(HostDirectory directory, std::string leaf, UniqueFd oldFile, const struct stat* oldStatus,
                     const WriteRules& rules, std::filesystem::path oldTextDirectory, const HostCalls& calls);
    AtomicFileWriter(AtomicFileWriter&& other) noexcept = default;
    AtomicFileWriter& operator=(AtomicFileWriter&&) = delete;

    // Buffered; a failure throws DosError (writing) and abandons the file.
    void write(std::string_view bytes);
    // The new file's times (COPY keeps the source's date).
    void setTimes(const struct timespec& accessed, const struct timespec& modified);
    // Makes the new text the target's, after checking that the target is
    // still what it was at the open: the same file, unchanged in owner, mode
    // and links, and writable; or, for a new name, still absent. Otherwise
    // permissionDenied (70) and what is there stays. Throws DosError
    // (writing) when a step fails; the target is then as it was, except
    // after a write in place failed part way (see oldTextCopy()).
    void commit();

    // The file being replaced, if there is one.
    std::optional<FileIdentity> target() const noexcept { return target_; }
    // After a commit: the host name (in the target's directory) of a second
    // name of the new text that could not be removed; empty when none was left.
    const std::string& leftBehind() const noexcept { return leftBehind_; }
    // After a write in place that failed part way: the host path of the
    // copy of the old text; empty otherwise.
    const std::string& oldTextCopy() const noexcept { return oldTextCopy_; }

private:
    void flush();
    [[noreturn]] void fail(int hostError);
    [[noreturn]] void changedUnderUs();
    void abandon() noexcept;
    void createTemporary();
    int createNamed();
    bool keepsOldOwner(int fd);
    void startInPlace();
    void giveFinalMode();
    void moveToNamedFile();
    bool linkAnonymous(const std::string& name);
    void checkTargetAgain();
    void renameOntoNewName();
    void commitNewName();
    void commitInPlace();
    void settle() noexcept;
    void copyStagedText();

    HostDirectory directory_;
    std::string leaf_;
    std::optional<FileIdentity> target_;
    struct stat oldStatus_{};
    FileKeeping keeping_;
    bool keepOld_ = false;        // the target exists and the replacement is to be it
    bool inPlace_ = false;        // the target is written through oldFile_
    UniqueFd oldFile_;            // the target, open to write (in place only)
    std::filesystem::path oldTextDirectory_;
    WriteRules rules_;
    mode_t newFileMode_ = 0600;   // a new file's mode at the commit
    bool newFileModeGiven_ = false;  // the kernel gave it at the creation
    const HostCalls* calls_;
    UniqueFd file_;              // the new text; in place, its staging copy
    bool anonymous_ = false;     // O_TMPFILE: no name until linked
    TemporaryName temporary_;    // the new file's name in the directory, once it has one
    std::string buffer_;
    bool timesSet_ = false;
    struct timespec times_[2]{};
    std::string leftBehind_;
    std::string oldTextCopy_;
};

}  // namespace kalventor::dos
