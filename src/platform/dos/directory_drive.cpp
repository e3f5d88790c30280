/*
 * Carries out DOS file operations on host directories. An operation parses the name, has the
 * resolver open its directory, looks up the host's spelling of the last component and then works
 * relative to the open descriptors, so that a path is not walked anew from the host's root. The
 * helpers return failures as negated errno values, which the methods turn into DosError or into
 * "no such file". Reading and replacing look at a file first, open it, and then compare
 * identities, so a file swapped in between is refused.
 */
#include "platform/dos/directory_drive.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <tuple>

#include "platform/dos/cp437_names.h"
#include "platform/dos/dos_name.h"
#include "platform/dos/host_errors.h"
#include "platform/dos_error.h"

namespace kalventor::dos {

namespace {

// Goes by the mode bits, not by what the kernel would permit this user: 0444 is read-only, 0644
// and 0200 are not.
bool readOnly(const struct stat& status) noexcept { return (status.st_mode & 0222) == 0; }

[[noreturn]] void accessError() { throw DosError(ErrorCode::pathFileAccessError); }

// fstat of what a path beneath the root leads to, links followed; -errno.
int statBeneath(const DriveResolver& resolver, int root, const std::string& relative, struct stat& status) noexcept {
    const HostCalls& calls = resolver.calls();
    // O_PATH refers to the file without opening its contents: a pipe or device is not touched, and
    // no read permission on the file is needed.
    const int fd = DriveResolver::openBeneath(root, relative, O_PATH, 0, resolver.calls());
    if (fd < 0) return fd;
    // errno is taken before close(), which may change it.
    const int result = calls.fstat(fd, &status) == 0 ? 0 : -errno;
    ::close(fd);
    return result;
}

// Returns an empty string on failure. readlink neither ends the text with a null nor reports that
// it was cut, so a completely filled buffer counts as a failure too.
std::string linkTarget(const HostCalls& calls, const std::string& path) {
    std::string buffer(4096, '\0');
    const ssize_t length = calls.readlink(path.c_str(), buffer.data(), buffer.size());
    if (length <= 0 || static_cast<std::size_t>(length) == buffer.size()) return {};
    buffer.resize(static_cast<std::size_t>(length));
    return buffer;
}

// Where a symbolic link inside the drive leads: the directory and name of its
// file, beneath the root. Found from the kernel's own name for the resolved
// file, so links of links and ".." inside them are settled as the kernel
// settles them.
std::pair<HostDirectory, std::string> followLink(const DriveResolver& resolver, HostDirectory directory,
                                                const std::string& leaf) {
    const int root = directory.root.get();
    UniqueFd file(DriveResolver::openBeneath(root, directory.pathOf(leaf), O_PATH, 0, resolver.calls()));
    if (file.get() < 0) {
        // A failed open leaves the negated errno in place of a descriptor; release() takes it out,
        // and the sign is turned back.
        const int error = -file.release();
        if (error == ENOENT) accessError();  // a dangling link: nothing to replace
        throwHostError(error, HostOperation::openingToWrite);
    }
    const std::string real = linkTarget(resolver.calls(), "/proc/self/fd/" + std::to_string(file.get()));
    std::string rootPath = linkTarget(resolver.calls(), "/proc/self/fd/" + std::to_string(root));
    if (real.empty() || rootPath.empty()) accessError();
    // The closing slash makes the comparison stop at a whole component: root /srv/c must not
    // accept /srv/cd/a.txt. A root of "/" has its slash already.
    if (rootPath.back() != '/') rootPath += '/';
    if (real.compare(0, rootPath.size(), rootPath) != 0) accessError();
    // With root /srv/c, the file /srv/c/sub/a.txt gives "sub/a.txt", hence parent "sub" and name
    // "a.txt". A file directly in the root has no slash left and gets the parent ".".
    const std::string relative = real.substr(rootPath.size());
    const auto slash = relative.rfind('/');
    HostDirectory parent;
    parent.path = slash == std::string::npos ? "." : relative.substr(0, slash);
    parent.fd.reset(DriveResolver::openBeneath(root, parent.path, O_RDONLY | O_DIRECTORY, 0, resolver.calls()));
    if (parent.fd.get() < 0) throwHostError(-parent.fd.release(), HostOperation::openingToWrite);
    // `root` is only a borrowed number, so ownership moves on after its last use above.
    parent.root = std::move(directory.root);
    return {std::move(parent), slash == std::string::npos ? relative : relative.substr(slash + 1)};
}

}  // namespace

DirectoryDrive::DirectoryDrive(std::map<char, std::filesystem::path> drives, std::filesystem::path oldTextDirectory,
                               const HostCalls& calls)
    : resolver_(std::move(drives), calls), oldTextDirectory_(std::move(oldTextDirectory)) {}

UniqueFd DirectoryDrive::openToRead(std::string_view name, struct stat& status) const {
    const HostCalls& calls = resolver_.calls();
    const DosPath path = parseDosName(name, NameKind::file);
    const HostDirectory directory = resolver_.openDirectory(path);
    const auto leaf = resolver_.findEntry(directory, path.leaf);
    if (!leaf) throw DosError(ErrorCode::fileNotFound);
    const std::string relative = directory.pathOf(*leaf);
    const int root = directory.root.get();
    // Look before opening: opening a device or a pipe can act on it or wait.
    struct stat seen;
    if (const int result = statBeneath(resolver_, root, relative, seen); result < 0)
        throwHostError(-result, HostOperation::openingToRead);
    if (!S_ISREG(seen.st_mode)) accessError();
    // O_NONBLOCK keeps the open from waiting if a pipe has taken the file's place since the look,
    // and O_NOCTTY keeps a terminal from becoming the controlling one.
    UniqueFd file(DriveResolver::openBeneath(root, relative, O_RDONLY | O_NOCTTY | O_NONBLOCK, 0, resolver_.calls()));
    if (file.get() < 0) throwHostError(-file.release(), HostOperation::openingToRead);
    if (calls.fstat(file.get(), &status) != 0) throwHostError(errno, HostOperation::openingToRead);
    // The caller's status comes from the opened descriptor; it must show the same regular file
    // that was looked at.
    if (!S_ISREG(status.st_mode) || identityOf(status) != identityOf(seen)) accessError();
    // The flag was wanted for the open alone; the caller gets a descriptor with ordinary blocking
    // reads.
    calls.fcntl(file.get(), F_SETFL, calls.fcntl(file.get(), F_GETFL, 0) & ~O_NONBLOCK);
    return file;
}

AtomicFileWriter DirectoryDrive::startReplacing(std::string_view name, const WriteRules& rules) const {
    const HostCalls& calls = resolver_.calls();
    const DosPath path = parseDosName(name, NameKind::file);
    HostDirectory directory = resolver_.openDirectory(path);
    const auto found = resolver_.findEntry(directory, path.leaf);
    // No old file: the empty descriptor and null status go to the writer in place of one, and the
    // name is made upper case, so readme.txt becomes README.TXT.
    if (!found)
        return AtomicFileWriter(std::move(directory), nameToHost(upperCased(path.leaf)), UniqueFd(), nullptr, rules,
                                oldTextDirectory_, calls);
    std::string leaf = *found;
    struct stat status;
    // Links are not followed here, because a link needs its own treatment: replacing the entry
    // under this name would put a file where the link was.
    if (calls.fstatat(directory.fd.get(), leaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        throwHostError(errno, HostOperation::openingToWrite);
    if (S_ISLNK(status.st_mode)) {
        std::tie(directory, leaf) = followLink(resolver_, std::move(directory), leaf);
        // `status` still describes the link, so it is read again for the file in its new
        // directory. The checks below then apply to the file that will be replaced.
        if (calls.fstatat(directory.fd.get(), leaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            throwHostError(errno, HostOperation::openingToWrite);
    }
    if (!S_ISREG(status.st_mode) || readOnly(status)) accessError();
    // The old file must be one we may write: the replacement must not get
    // round a file's own protection by renaming over it. Held open, it is
    // also where its attributes are read from.
    UniqueFd old(DriveResolver::openBeneath(directory.root.get(), directory.pathOf(leaf),
                                            O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0, resolver_.calls()));
    if (old.get() < 0) throwHostError(-old.release(), HostOperation::openingToWrite);
    struct stat opened;
    if (calls.fstat(old.get(), &opened) != 0) throwHostError(errno, HostOperation::openingToWrite);
    // Swapped for something else between the look and the open.
    if (identityOf(opened) != identityOf(status) || !S_ISREG(opened.st_mode) || readOnly(opened)) accessError();
    return AtomicFileWriter(std::move(directory), std::move(leaf), std::move(old), &opened, rules, oldTextDirectory_,
                            calls);
}

void DirectoryDrive::deleteMatching(std::string_view name, std::optional<FileIdentity> openFile) const {
    const HostCalls& calls = resolver_.calls();
    const DosPath path = parseDosName(name, NameKind::pattern);
    const HostDirectory directory = resolver_.openDirectory(path);
    // Names are gathered before anything is removed, so deleting does not alter the directory
    // while it is being listed.
    std::vector<std::string> candidates;
    if (hasWildcards(path.leaf)) {
        // As DOS's DEL passes over hidden files, a pattern passes over the
        // host's: *.* in a home directory must not take .profile with it.
        // Named exactly, such a file is deleted like any other.
        for (const auto& [host, dos] : resolver_.entries(directory))
            if (host.front() != '.' && matchesDosPattern(path.leaf, dos)) candidates.push_back(host);
    } else if (auto leaf = resolver_.findEntry(directory, path.leaf)) {
        candidates.push_back(std::move(*leaf));
    }
    bool matched = false;
    std::optional<ErrorCode> failure;
    for (const auto& host : candidates) {
        struct stat status;
        // Links are followed for this check, so directories, devices, dangling links and links to
        // directories are passed over without counting as a match. Naming just a directory
        // therefore ends in fileNotFound.
        if (statBeneath(resolver_, directory.root.get(), directory.pathOf(host), status) < 0 || !S_ISREG(status.st_mode)) continue;
        matched = true;
        std::optional<ErrorCode> refused;
        // Compared by identity, so a link to the open file is refused as well. This test comes
        // first: a file both open and read-only reports fileAlreadyOpen.
        if (openFile && identityOf(status) == *openFile)
            refused = ErrorCode::fileAlreadyOpen;
        else if (readOnly(status))
            refused = ErrorCode::pathFileAccessError;
        else if (calls.unlinkat(directory.fd.get(), host.c_str(), 0) != 0)
            refused = dosErrorFor(errno, HostOperation::deleting);
        // Later refusals do not replace the first, and the loop goes on: with three matches and
        // the second read-only, the first and third are deleted, then pathFileAccessError is
        // thrown.
        if (refused && !failure) failure = refused;
    }
    if (!matched) throw DosError(ErrorCode::fileNotFound);
    if (failure) throw DosError(*failure);
}

// Gives an identity instead of a path, so that two spellings of a name, or a link and its target,
// compare equal.
std::optional<FileIdentity> DirectoryDrive::existingFile(std::string_view name) const {
    if (const auto status = statusOf(name)) return identityOf(*status);
    return std::nullopt;
}

// Not limited to regular files: a directory's status is returned too. A missing entry and a
// dangling link both give nullopt.
std::optional<struct stat> DirectoryDrive::statusOf(std::string_view name) const {
    const DosPath path = parseDosName(name, NameKind::file);
    const HostDirectory directory = resolver_.openDirectory(path);
    const auto leaf = resolver_.findEntry(directory, path.leaf);
    struct stat status;
    if (!leaf || statBeneath(resolver_, directory.root.get(), directory.pathOf(*leaf), status) != 0) return std::nullopt;
    return status;
}

bool DirectoryDrive::isDirectory(std::string_view name) const {
    const DosPath path = parseDosName(name, NameKind::fileOrDirectory);
    const HostDirectory directory = resolver_.openDirectory(path);
    // Nothing is left after the directory part, as with "D:" or "D:\SUB\", and openDirectory has
    // already opened that directory.
    if (path.leaf.empty()) return true;
    const auto leaf = resolver_.findEntry(directory, path.leaf);
    struct stat status;
    // The order matters: `leaf` is tested before it is used, and `status` is filled only when
    // statBeneath returns 0.
    return leaf && statBeneath(resolver_, directory.root.get(), directory.pathOf(*leaf), status) == 0 && S_ISDIR(status.st_mode);
}

std::filesystem::path DirectoryDrive::hostPathOf(std::string_view name) const {
    const DosPath path = parseDosName(name, NameKind::file);
    const HostDirectory directory = resolver_.openDirectory(path);
    const auto leaf = resolver_.findEntry(directory, path.leaf);
    const std::filesystem::path drive = resolver_.drives().at(path.drive);
    // lexically_normal tidies the text alone, dropping "." parts without asking the disk, so it
    // works for a file that does not exist yet and leaves links unresolved.
    return (drive / directory.pathOf(leaf ? *leaf : nameToHost(upperCased(path.leaf)))).lexically_normal();
}

}  // namespace kalventor::dos
