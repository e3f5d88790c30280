#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/drive_resolver.h"
#include "platform/dos/unique_fd.h"
#include "platform/dos/write_fault.h"

namespace kalventor::dos {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

inline FileIdentity identityOf(const struct stat& status) noexcept { return {status.st_dev, status.st_ino}; }

// The replacement of one file: the new content goes to a file of its own in
// the target's directory, which commit() flushes to disk and renames over the
// target (keeping the old file's permission bits and, where the host allows,
// its owner). Until commit() has renamed it, the target is untouched; a
// failure at any step, or destruction without commit, removes the new file.
// The new file has no name while it is written (O_TMPFILE) where the file
// system allows, so even a killed program leaves nothing behind.
class AtomicFileWriter {
public:
    // `leaf` is the target's name in `directory`; `old` its status when it
    // exists. Throws DosError as openingToWrite.
    AtomicFileWriter(HostDirectory directory, std::string leaf, std::optional<struct stat> old, WriteFaultHook faults);
    AtomicFileWriter(AtomicFileWriter&& other) noexcept;
    AtomicFileWriter& operator=(AtomicFileWriter&&) = delete;
    ~AtomicFileWriter();

    // Buffered; a failure throws DosError (writing) and abandons the file.
    void write(std::string_view bytes);
    // The new file's times (COPY keeps the source's date).
    void setTimes(const struct timespec& accessed, const struct timespec& modified);
    // Makes the new file the target. Throws DosError (writing) and abandons
    // the file when a step fails; the target is then as it was.
    void commit();

    // The file being replaced, if there is one.
    std::optional<FileIdentity> target() const noexcept { return target_; }

private:
    void flush();
    int fault(WriteStep step) const { return faults_ ? faults_(step) : 0; }
    [[noreturn]] void fail(int hostError);
    void abandon() noexcept;
    std::string linkTemporaryName();

    HostDirectory directory_;
    std::string leaf_;
    std::optional<FileIdentity> target_;
    WriteFaultHook faults_;
    UniqueFd file_;
    bool anonymous_ = false;     // O_TMPFILE: no name until linked
    std::string temporaryName_;  // the new file's name in the directory, once it has one
    std::string buffer_;
    bool timesSet_ = false;
    struct timespec times_[2]{};
};

}  // namespace kalventor::dos
