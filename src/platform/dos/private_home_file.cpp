/*
 * Creates a new file, writes the lines as one block, syncs and closes it, and hands back its path.
 * Each failure becomes a std::system_error, and one that comes after creation also removes the
 * file.
 */
#include "platform/dos/private_home_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/dos/unique_fd.h"

namespace kalventor::dos {

namespace {

[[noreturn]] void fail(int error, const std::string& what) { throw std::system_error(error, std::generic_category(), what); }

void writeAllOrFail(const HostCalls& calls, int fd, std::string_view bytes, const std::string& path) {
    while (!bytes.empty()) {
        const ssize_t written = calls.write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        // A write that takes nothing leaves no errno to report, so EIO stands in and the loop
        // ends.
        if (written <= 0) fail(written < 0 ? errno : EIO, path);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

std::filesystem::path writePrivateFileInHome(const std::filesystem::path& home, std::string_view fileName,
                                             const std::vector<std::string>& lines, const HostCalls& calls) {
    if (home.empty() || !home.is_absolute()) fail(ENOENT, "no home directory");
    const std::filesystem::path path = home / std::string(fileName);
    UniqueFd file(calls.open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) fail(errno, path.string());
    // Clean-up starts only once the open has succeeded: with EEXIST the file belongs to someone
    // else and must not be unlinked.
    try {
        std::string text;
        for (const std::string& line : lines) text += line + "\r\n";
        writeAllOrFail(calls, file.get(), text, path.string());
        if (calls.fsync(file.get()) != 0) fail(errno, path.string());
        // Closed by hand because close can still report a write error; release() comes first so
        // that the descriptor is not closed twice.
        if (::close(file.release()) != 0) fail(errno, path.string());
    } catch (...) {
        calls.unlink(path.c_str());
        throw;
    }
    return path;
}

}  // namespace kalventor::dos
