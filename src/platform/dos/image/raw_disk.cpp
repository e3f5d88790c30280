/*
 * Gives the FAT tools a plain descriptor on the disk inside an image, whatever its format. acquire
 * goes by the contents: a raw image or a fixed VHD keeps the descriptor it came with, while
 * another format is checked for what would stop it, closed, served by helper programs and opened
 * again through the file they provide. Reasons the user could act on go through unusable, which
 * leaves a note before it throws, since the error code alone would not tell them.
 */
#include "platform/dos/image/raw_disk.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <mutex>

#include "platform/dos/host_errors.h"
#include "platform/dos/image/fat_volume.h"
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
    // The last entry ends at the size of the string, which puts start past it and ends the loop:
    // "/bin:/usr/bin" gives 0 to 4, then 5 to 13, then start is 14 and 14 > 13.
    for (std::size_t start = 0, end; start <= searchPath.size(); start = end + 1) {
        end = std::min(searchPath.find(':', start), searchPath.size());
        const std::string directory = searchPath.substr(start, end - start);
        // Empty and relative entries would depend on the working directory, so they are passed
        // over and where the program was started has no say in which helper runs.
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
    // The search stops at the first program not found, so the user is told of one missing program
    // at a time.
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

// Why the tools cannot open an image of this kind, or empty.
std::string unopenable(const std::filesystem::path& image, const FoundFormat& found) {
    if (found.format == ImageFormat::vhdDifferencing) return "it is a differencing VHD, which the image tools cannot open";
    if (found.encrypted) return "it is encrypted";
    if (!found.backingFile.empty()) {
        std::filesystem::path base(found.backingFile);
        // A relative name counts from the directory of the image, as qemu takes it, not from the
        // working directory.
        if (base.is_relative()) base = image.parent_path() / base;
        std::error_code error;
        if (!std::filesystem::exists(base, error)) return "its backing file " + found.backingFile + " is missing";
    }
    return {};
}

std::uint32_t littleEndian(const std::uint8_t* bytes, int width) {
    std::uint32_t value = 0;
    // Goes from the highest byte down: bytes 00 02 with width 2 give 0x02, then 0x0200, which is
    // 512. A width above 4 would lose the high bytes.
    for (int i = width; i-- > 0;) value = value << 8 | bytes[i];
    return value;
}

}  // namespace

bool RawDisk::holdsVolumeAt(int fd, std::uint64_t offset) const {
    // acquire sets end for a fixed VHD alone; other disks have no footer to run into and are not
    // measured.
    if (!end) return true;
    std::array<std::uint8_t, sectorSize> boot{};
    if (::pread(fd, boot.data(), boot.size(), static_cast<off_t>(offset)) != static_cast<ssize_t>(boot.size()))
        return false;
    // The boot sector holds the sector count in 16 bits at 19, or, when that is zero because the
    // count does not fit, in 32 bits at 32; the bytes per sector are at 11. With 2880 sectors of
    // 512 bytes at offset 0 the volume ends at 1474560, which may equal end but not pass it. The
    // 64-bit type of sectors keeps the product from wrapping.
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
    // The mode is read from the descriptor itself, so the image is served as the caller opened it;
    // if fcntl fails it is served read-only.
    const bool writable = mode >= 0 && (mode & O_ACCMODE) == O_RDWR;
    if (writable && found.appendOnly) throw DosError(ErrorCode::pathFileAccessError);
    const ServingTools tools = servingTools(image, searchPath_);
    // The tools lock the image themselves, and would find this process's
    // lock in their way.
    opened.reset();
    try {
        disk.served = std::make_unique<ServedImage>(tools, image, toolDriverOf(found.format), writable);
    } catch (const ServingFailed& failure) {
        if (failure.inUse) throw DosError(ErrorCode::permissionDenied);
        unusable(image, std::string("the image tools cannot open it (") + failure.what() + ")");
    }
    // Opened in the same mode as the image was. If this fails, disk is destroyed as the error is
    // thrown, and the ServedImage it owns goes with it.
    disk.file.reset(::open(disk.served->rawFile().c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY));
    if (!disk.file) throwHostError(errno, HostOperation::openingDrive);
    return disk;
}

}  // namespace kalventor::dos::image
