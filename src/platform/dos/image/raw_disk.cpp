#include "platform/dos/image/raw_disk.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>
#include <set>

#include "platform/dos/host_errors.h"
#include "platform/dos/image/fat_volume.h"
#include "platform/dos/image/image_access.h"
#include "platform/dos/image/image_format.h"
#include "platform/dos/image/image_notices.h"
#include "platform/dos_error.h"

namespace kalventor::dos::image {

namespace {

constexpr const char* fuseDevice = "/dev/fuse";

// The programs a served image needs, and where a machine gets them.
struct NeededProgram {
    std::string ServingTools::*slot;
    const char* program;
    const char* package;
};
constexpr std::array<NeededProgram, 4> neededPrograms{{
    {&ServingTools::server, "qemu-nbd", "qemu-utils"},
    {&ServingTools::mount, "nbdfuse", "libnbd-bin"},
    {&ServingTools::unmount, "fusermount3", "fuse3"},
    {&ServingTools::deathSignal, "setpriv", "util-linux"},
}};

std::string programOnPath(const std::string& name, const std::string& searchPath) {
    for (std::size_t start = 0, end; start <= searchPath.size(); start = end + 1) {
        end = std::min(searchPath.find(':', start), searchPath.size());
        const std::string directory = searchPath.substr(start, end - start);
        if (directory.empty() || directory[0] != '/') continue;
        const std::string candidate = directory + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// The drive is missing; the user is told why once the terminal is theirs.
[[noreturn]] void unusable(const std::filesystem::path& image, const std::string& reason) {
    noteForUser("kalventor: the disk image " + image.string() + " is not used as a drive: " + reason + ".");
    throw DosError(ErrorCode::pathNotFound);
}

ServingTools servingTools(const std::filesystem::path& image, const std::string& searchPath) {
    ServingTools tools;
    tools.searchPath = searchPath;
    for (const auto& needed : neededPrograms) {
        tools.*needed.slot = programOnPath(needed.program, searchPath);
        if ((tools.*needed.slot).empty())
            unusable(image, std::string("it needs ") + needed.program + " (install " + needed.package +
                                "), which is not on PATH");
    }
    if (::access(fuseDevice, R_OK | W_OK) != 0)
        unusable(image, std::string("it needs the FUSE device ") + fuseDevice + " (install fuse3; load the fuse module)");
    return tools;
}

// Where a file the image names for its bytes is, as the tools look for it:
// beside the image unless the name is absolute. A name the tools would take
// for a protocol ("file:...", "nbd:...") is no plain file, and is refused
// like one outside the image's directory (symbolic links followed), which
// holds all of a disk that may be written: nothing else is opened for it.
struct NamedFile {
    std::filesystem::path path;  // resolved
    std::string refusal;         // why it is not used, or empty
};

NamedFile namedFile(const std::filesystem::path& image, const std::string& name) {
    const std::string outside = "it names the file " + name + ", which is outside the image's directory";
    const auto protocolOrPath = name.find_first_of(":/");
    if (name.empty() || (protocolOrPath != std::string::npos && name[protocolOrPath] == ':')) return {{}, outside};
    std::error_code error;
    const std::filesystem::path directory = std::filesystem::weakly_canonical(std::filesystem::absolute(image).parent_path(), error);
    if (error) return {{}, outside};
    const std::filesystem::path named(name);
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(directory / named, error);
    if (error) return {{}, outside};
    const auto [inDirectory, inResolved] = std::mismatch(directory.begin(), directory.end(), resolved.begin(), resolved.end());
    if (inDirectory != directory.end() || inResolved == resolved.end()) return {{}, outside};
    if (!std::filesystem::exists(resolved, error)) return {{}, "the file " + name + " it names is missing"};
    if (!std::filesystem::is_regular_file(resolved, error)) return {{}, "the file " + name + " it names is not a regular file"};
    return {resolved, {}};
}

// Why the chain of qcow2 backing files below `image` cannot be read, or
// empty: one is missing, or the chain comes back to a file already in it,
// which the tools would follow until memory ran out. A relative name is
// taken beside the image that names it, as the tools take it; only regular
// files are opened to be looked at, and the tools say what is wrong with
// a base of another format.
std::string backingChainFault(const std::filesystem::path& image, FoundFormat level) {
    std::error_code error;
    std::set<std::filesystem::path> chain{std::filesystem::weakly_canonical(image, error)};
    for (std::filesystem::path below = std::filesystem::absolute(image, error); !level.backingFile.empty();) {
        std::filesystem::path base(level.backingFile);
        if (base.is_relative()) base = below.parent_path() / base;
        struct stat status;
        if (::stat(base.c_str(), &status) != 0) return "its backing file " + level.backingFile + " is missing";
        if (!chain.insert(std::filesystem::weakly_canonical(base, error)).second)
            return "its backing files come back to " + level.backingFile;
        // A pipe, a socket or a character device would hold the tools'
        // open, or feed them without end; a block device is a disk.
        if (S_ISBLK(status.st_mode)) return {};
        if (!S_ISREG(status.st_mode)) return "its backing file " + level.backingFile + " is not a regular file";
        const UniqueFd file(::open(base.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
        level = formatOf(file.get(), static_cast<std::uint64_t>(status.st_size));
        if (level.format != ImageFormat::qcow2) return {};
        below = base;
    }
    return {};
}

// Why the tools cannot open an image of this kind, or may not, or empty.
std::string unopenable(const std::filesystem::path& image, const FoundFormat& found) {
    if (found.format == ImageFormat::vhdDifferencing) return "it is a differencing VHD, which the image tools cannot open";
    if (found.encrypted) return "it is encrypted";
    if (found.dataFileUnnamed) return "it keeps its data in a file it does not name";
    if (std::string fault = backingChainFault(image, found); !fault.empty()) return fault;
    for (const auto& name : found.dataFiles)
        if (std::string refusal = namedFile(image, name).refusal; !refusal.empty()) return refusal;
    return {};
}

std::uint32_t littleEndian(const std::uint8_t* bytes, int width) {
    std::uint32_t value = 0;
    for (int i = width; i-- > 0;) value = value << 8 | bytes[i];
    return value;
}

}  // namespace

bool RawDisk::holdsVolumeAt(int fd, std::uint64_t offset) const {
    if (!end) return true;
    std::array<std::uint8_t, sectorSize> boot{};
    if (::pread(fd, boot.data(), boot.size(), static_cast<off_t>(offset)) != static_cast<ssize_t>(boot.size()))
        return false;
    const std::uint32_t small = littleEndian(&boot[19], 2);
    const std::uint64_t sectors = small != 0 ? small : littleEndian(&boot[32], 4);
    return offset + sectors * littleEndian(&boot[11], 2) <= *end;
}

RawDisks::RawDisks(const std::string& searchPath) : searchPath_(searchPath) {
    static std::once_flag removed;
    std::call_once(removed, [&] {
        ServingTools tools;
        tools.searchPath = searchPath;
        tools.unmount = programOnPath("fusermount3", searchPath);
        removeStaleServedImages(tools);
    });
}

RawDisk RawDisks::acquire(const std::filesystem::path& image, UniqueFd opened, const struct stat& status) const {
    const FoundFormat found = formatOf(opened.get(), static_cast<std::uint64_t>(status.st_size));
    RawDisk disk;
    if (found.format == ImageFormat::raw || found.format == ImageFormat::vhdFixed) {
        disk.file = std::move(opened);
        if (found.format == ImageFormat::vhdFixed) disk.end = found.diskBytes;
        return disk;
    }
    if (const std::string reason = unopenable(image, found); !reason.empty()) unusable(image, reason);
    const int mode = ::fcntl(opened.get(), F_GETFL);
    const bool writable = mode >= 0 && (mode & O_ACCMODE) == O_RDWR;
    if (writable && found.appendOnly) throw DosError(ErrorCode::pathFileAccessError);
    // The files holding the disk's bytes are in use as the image itself
    // would be; the image was looked at by the caller.
    if (writable)
        for (const auto& name : found.dataFiles)
            if (openForWriting(namedFile(image, name).path).refusal == WriteRefusal::inUse)
                throw DosError(ErrorCode::permissionDenied);
    const ServingTools tools = servingTools(image, searchPath_);
    // The tools lock the image themselves, and would find this process's
    // lock in their way.
    opened.reset();
    try {
        // A qcow2 data file is given to the tools as found here: they would
        // look for a relative name where this program was started.
        const std::filesystem::path dataFile =
            found.format == ImageFormat::qcow2 && !found.dataFiles.empty() ? namedFile(image, found.dataFiles[0]).path
                                                                           : std::filesystem::path();
        disk.served = std::make_unique<ServedImage>(tools, image, toolDriverOf(found.format), writable, dataFile);
    } catch (const ServingFailed& failure) {
        if (failure.inUse) throw DosError(ErrorCode::permissionDenied);
        if (failure.unsafePlace) unusable(image, failure.what());
        unusable(image, std::string("the image tools cannot open it (") + failure.what() + ")");
    }
    disk.file.reset(::open(disk.served->rawFile().c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY));
    if (!disk.file) throwHostError(errno, HostOperation::openingDrive);
    return disk;
}

}  // namespace kalventor::dos::image
