#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/dos/host_calls.h"

namespace kalventor::dos {

// A copy of a file's old text in a directory of the user's own, made before
// the file is written in place and removed once its new text is on disk: if
// the writing fails part way, the old text is still there, and the user is
// told where. The directory is made 0700 where it is missing (its missing
// parents too) and used only while it is the user's own, a real directory
// that no one else may enter; the copy is a new file, 0600 from its first
// instant, synced with its directory before make() returns. Letting go of a
// copy keeps it: only remove() takes it away.
class OldTextCopy {
public:
    OldTextCopy() = default;
    OldTextCopy(OldTextCopy&& other) noexcept;
    OldTextCopy& operator=(OldTextCopy&& other) noexcept;
    OldTextCopy(const OldTextCopy&) = delete;
    OldTextCopy& operator=(const OldTextCopy&) = delete;

    // Copies all of `source` (open to read; read from its start) to a new
    // file named after `fileName` in `directory`. Throws DosError as a
    // failed write (permissionDenied (70) for a directory that is not the
    // user's private one, or none given); nothing is left then.
    static OldTextCopy make(const HostCalls& calls, const std::filesystem::path& directory, std::string_view fileName,
                            int source);

    // The copy's host path; empty when there is none.
    const std::string& path() const noexcept { return path_; }
    // Removes the copy (best effort: a copy that stays harms nobody).
    void remove() noexcept;

private:
    const HostCalls* calls_ = nullptr;
    std::string path_;
};

}  // namespace kalventor::dos
