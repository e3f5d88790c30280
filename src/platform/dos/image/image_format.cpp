/*
 * Recognises which kind of disk image a file holds from its bytes, not its name. A header is read
 * and tested against one signature after another, the first match wins, and helpers then pull out
 * details such as a qcow2 backing file or a VMDK's append-only layout. Whatever matches nothing
 * counts as raw, so isDiskImage looks for a FAT boot sector or partition table before it relies on
 * the format. Reads go by offset and leave the descriptor's position alone.
 */
#include "platform/dos/image/image_format.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <string_view>

#include "platform/dos/image/fat_volume.h"
#include "platform/dos/unique_fd.h"

namespace kalventor::dos::image {

namespace {

constexpr std::size_t footerBytes = 512;
constexpr std::size_t headerBytes = 512;
constexpr std::size_t largestDescriptor = 64 * 1024;

// VHD: the footer's cookie, and its disk type field (big-endian, at 60).
constexpr std::string_view vhdCookie = "conectix";
constexpr std::size_t vhdDiskTypeAt = 60;
enum : std::uint32_t { vhdTypeFixed = 2, vhdTypeDynamic = 3, vhdTypeDifferencing = 4 };

// qcow2: magic, then (big-endian) the backing file's offset at 8 and size at
// 16, and the encryption method at 32.
constexpr std::string_view qcow2Magic = "QFI\xfb";
constexpr std::size_t qcow2BackingOffsetAt = 8, qcow2BackingSizeAt = 16, qcow2CryptAt = 32;
constexpr std::uint32_t largestBackingName = 1023;

// VDI: the signature (little-endian 0xBEDA107F) at 64.
constexpr std::string_view vdiSignature = "\x7f\x10\xda\xbe";
constexpr std::size_t vdiSignatureAt = 64;

// VMDK: a sparse extent's magic; its flags (little-endian, at 8), where bit
// 16 marks compressed grains (stream-optimized); the offset and size of its
// embedded descriptor in sectors (at 28 and 36). A descriptor file is text.
constexpr std::string_view vmdkMagic = "KDMV";
constexpr std::size_t vmdkFlagsAt = 8, vmdkDescriptorAt = 28, vmdkDescriptorSizeAt = 36;
constexpr std::uint32_t vmdkCompressedFlag = 1u << 16;
constexpr std::string_view vmdkDescriptorStart = "# Disk DescriptorFile";

struct DriverName {
    ImageFormat format;
    const char* driver;
};
// Formats missing here, such as raw and the fixed and differencing VHD, make toolDriverOf return
// an empty string.
constexpr std::array<DriverName, 4> toolDrivers{{
    {ImageFormat::vhdDynamic, "vpc"},
    {ImageFormat::qcow2, "qcow2"},
    {ImageFormat::vdi, "vdi"},
    {ImageFormat::vmdk, "vmdk"},
}};

// Reads until count bytes are in, since pread may deliver fewer or be interrupted. End of file and
// errors both end the loop, so callers see only a shorter string, empty at worst, and must allow
// for its length.
std::string readAt(int fd, std::uint64_t offset, std::size_t count) {
    std::string bytes(count, '\0');
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd, bytes.data() + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

// The first byte ends up highest: 00 00 00 03 gives 3, the type of a dynamic VHD. Bytes past the
// end of a short header are not read.
std::uint64_t bigEndian(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width && at + i < bytes.size(); ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Walks from the last byte down, so 00 00 01 00 becomes 0x10000, the compressed flag. Bytes beyond
// the end count as zero.
std::uint64_t littleEndian(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;)
        if (at + i < bytes.size()) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

FoundFormat plain(ImageFormat format, std::uint64_t diskBytes = 0) {
    FoundFormat found;
    found.format = format;
    found.diskBytes = diskBytes;
    return found;
}

bool holdsAt(std::string_view bytes, std::size_t at, std::string_view magic) {
    // The length test comes first because substr throws when the position lies past the end, as it
    // can for a short header.
    return bytes.size() >= at + magic.size() && bytes.substr(at, magic.size()) == magic;
}

// Serves both the first and the last 512 bytes of a file; a cookie with an unknown disk type is
// not taken for a VHD.
std::optional<ImageFormat> vhdType(std::string_view footer) {
    if (!holdsAt(footer, 0, vhdCookie)) return std::nullopt;
    switch (bigEndian(footer, vhdDiskTypeAt, 4)) {
    case vhdTypeFixed: return ImageFormat::vhdFixed;
    case vhdTypeDynamic: return ImageFormat::vhdDynamic;
    case vhdTypeDifferencing: return ImageFormat::vhdDifferencing;
    default: return std::nullopt;
    }
}

// The value of createType="..." in a VMDK descriptor.
std::string_view createType(std::string_view descriptor) {
    constexpr std::string_view key = "createType=\"";
    const auto at = descriptor.find(key);
    if (at == std::string_view::npos) return {};
    const auto start = at + key.size();
    const auto end = descriptor.find('"', start);
    // An unclosed quote yields an empty value. The view points into the descriptor, so it must not
    // outlive that text.
    return end == std::string_view::npos ? std::string_view{} : descriptor.substr(start, end - start);
}

FoundFormat qcow2Format(int fd, std::string_view header) {
    FoundFormat found = plain(ImageFormat::qcow2);
    found.encrypted = bigEndian(header, qcow2CryptAt, 4) != 0;
    const std::uint64_t nameAt = bigEndian(header, qcow2BackingOffsetAt, 8);
    const auto nameBytes = static_cast<std::uint32_t>(bigEndian(header, qcow2BackingSizeAt, 4));
    // A backing file needs both an offset and a length. The length comes from the image, so a
    // claim of 5000 bytes reads at most 1023.
    if (nameAt != 0 && nameBytes != 0) found.backingFile = readAt(fd, nameAt, std::min(nameBytes, largestBackingName));
    return found;
}

FoundFormat vmdkSparseFormat(int fd, std::string_view header) {
    FoundFormat found = plain(ImageFormat::vmdk);
    // The header counts in sectors of 512 bytes: 1 means byte 512. Offset 0 means there is no
    // embedded descriptor to read.
    const std::uint64_t descriptorAt = littleEndian(header, vmdkDescriptorAt, 8) * headerBytes;
    const std::uint64_t descriptorBytes = littleEndian(header, vmdkDescriptorSizeAt, 8) * headerBytes;
    const std::string descriptor =
        descriptorAt == 0 ? std::string() : readAt(fd, descriptorAt, std::min<std::uint64_t>(descriptorBytes, largestDescriptor));
    found.appendOnly = (littleEndian(header, vmdkFlagsAt, 4) & vmdkCompressedFlag) != 0 ||
                       createType(descriptor) == "streamOptimized";
    return found;
}

}  // namespace

FoundFormat formatOf(int fd, std::uint64_t fileBytes) {
    const std::string header = readAt(fd, 0, headerBytes);
    if (holdsAt(header, 0, qcow2Magic)) return qcow2Format(fd, header);
    if (holdsAt(header, vdiSignatureAt, vdiSignature)) return plain(ImageFormat::vdi);
    if (holdsAt(header, 0, vmdkMagic)) return vmdkSparseFormat(fd, header);
    if (holdsAt(header, 0, vmdkDescriptorStart)) {
        FoundFormat found = plain(ImageFormat::vmdk);
        // The temporary string lives until the end of the full expression, so the view createType
        // returns stays valid for the comparison.
        found.appendOnly = createType(readAt(fd, 0, largestDescriptor)) == "streamOptimized";
        return found;
    }
    // A dynamic or differencing VHD starts with a copy of its footer; a
    // fixed one has it only at its end.
    if (const auto type = vhdType(header); type && *type != ImageFormat::vhdFixed) return plain(*type);
    // Keeps the subtraction from wrapping and leaves at least one byte of disk. A file of 1049088
    // bytes has its footer at 1048576, which is also the disk's size.
    if (fileBytes > footerBytes) {
        if (vhdType(readAt(fd, fileBytes - footerBytes, footerBytes)) == ImageFormat::vhdFixed)
            return plain(ImageFormat::vhdFixed, fileBytes - footerBytes);
    }
    return plain(ImageFormat::raw, fileBytes);
}

bool isDiskImage(const std::filesystem::path& file) {
    // Non-blocking: a FIFO or a device named by mistake must not hang the start.
    const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat status {};
    if (!fd || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    const std::string first = readAt(fd.get(), 0, sectorSize);
    // Sector has a fixed extent and needs exactly 512 bytes; a shorter file goes straight to
    // formatOf.
    if (first.size() == sectorSize) {
        const Sector sector(reinterpret_cast<const std::uint8_t*>(first.data()), sectorSize);
        if (isFatBootSector(sector) || partitionTable(sector)) return true;
    }
    return formatOf(fd.get(), static_cast<std::uint64_t>(status.st_size)).format != ImageFormat::raw;
}

const char* toolDriverOf(ImageFormat format) noexcept {
    const auto found = std::find_if(toolDrivers.begin(), toolDrivers.end(),
                                    [&](const DriverName& entry) { return entry.format == format; });
    return found == toolDrivers.end() ? "" : found->driver;
}

}  // namespace kalventor::dos::image
