#include "platform/dos/image/image_format.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/dos/image/fat_volume.h"
#include "platform/dos/unique_fd.h"

namespace kalventor::dos::image {

namespace {

constexpr std::size_t footerBytes = 512;
constexpr std::size_t headerBytes = 512;
// As much of a VMDK descriptor as the image tools read: every extent they
// would open must be seen here.
constexpr std::size_t largestDescriptor = (1u << 20) - 1;

// VHD: the footer's cookie, and its disk type field (big-endian, at 60).
constexpr std::string_view vhdCookie = "conectix";
constexpr std::size_t vhdDiskTypeAt = 60;
enum : std::uint32_t { vhdTypeFixed = 2, vhdTypeDynamic = 3, vhdTypeDifferencing = 4 };

// qcow2: magic, then (big-endian) the backing file's offset at 8 and size at
// 16, and the encryption method at 32.
constexpr std::string_view qcow2Magic = "QFI\xfb";
constexpr std::size_t qcow2BackingOffsetAt = 8, qcow2BackingSizeAt = 16, qcow2CryptAt = 32;
constexpr std::uint32_t largestBackingName = 1023;
// qcow2 version 3: the incompatible features (at 72), where bit 2 marks an
// external data file, and the header's length (at 100); version 2's header
// is 72 bytes. Header extensions follow it, each a type and a length
// (big-endian, 4 bytes each) and its bytes padded to 8; type 0 ends them.
// The data file's name is the extension "DATA".
constexpr std::size_t qcow2VersionAt = 4, qcow2FeaturesAt = 72, qcow2HeaderLengthAt = 100;
constexpr std::uint64_t qcow2Version2HeaderBytes = 72, qcow2ExternalDataFlag = 1u << 2;
constexpr std::uint32_t qcow2DataFileExtension = 0x44415441;
constexpr std::size_t largestQcow2Extensions = 64 * 1024;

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
constexpr std::array<DriverName, 4> toolDrivers{{
    {ImageFormat::vhdDynamic, "vpc"},
    {ImageFormat::qcow2, "qcow2"},
    {ImageFormat::vdi, "vdi"},
    {ImageFormat::vmdk, "vmdk"},
}};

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

std::uint64_t bigEndian(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width && at + i < bytes.size(); ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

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
    return bytes.size() >= at + magic.size() && bytes.substr(at, magic.size()) == magic;
}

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
    return end == std::string_view::npos ? std::string_view{} : descriptor.substr(start, end - start);
}

// The name in a qcow2 header's "DATA" extension, or empty.
std::string qcow2DataFileName(int fd, std::string_view header) {
    const std::uint64_t start =
        bigEndian(header, qcow2VersionAt, 4) >= 3 ? bigEndian(header, qcow2HeaderLengthAt, 4) : qcow2Version2HeaderBytes;
    const std::string extensions = readAt(fd, start, largestQcow2Extensions);
    for (std::size_t at = 0; at + 8 <= extensions.size();) {
        const auto type = static_cast<std::uint32_t>(bigEndian(extensions, at, 4));
        const std::uint64_t length = bigEndian(extensions, at + 4, 4);
        if (type == 0 || length > extensions.size() - at - 8) break;
        if (type == qcow2DataFileExtension) return extensions.substr(at + 8, length);
        at += 8 + (length + 7) / 8 * 8;
    }
    return {};
}

FoundFormat qcow2Format(int fd, std::string_view header) {
    FoundFormat found = plain(ImageFormat::qcow2);
    found.encrypted = bigEndian(header, qcow2CryptAt, 4) != 0;
    const std::uint64_t nameAt = bigEndian(header, qcow2BackingOffsetAt, 8);
    const auto nameBytes = static_cast<std::uint32_t>(bigEndian(header, qcow2BackingSizeAt, 4));
    if (nameAt != 0 && nameBytes != 0) found.backingFile = readAt(fd, nameAt, std::min(nameBytes, largestBackingName));
    if (bigEndian(header, qcow2VersionAt, 4) >= 3 && (bigEndian(header, qcow2FeaturesAt, 8) & qcow2ExternalDataFlag) != 0) {
        std::string name = qcow2DataFileName(fd, header);
        found.dataFileUnnamed = name.empty();
        if (!name.empty()) found.dataFiles.push_back(std::move(name));
    }
    return found;
}

// The file names of a VMDK descriptor's extent lines (RW 4096 FLAT
// "disk-flat.vmdk" 0): every quoted name on a line whose first word is an
// access mode, read or not, so that none the tools would open is missed.
std::vector<std::string> extentFiles(std::string_view descriptor) {
    std::vector<std::string> names;
    for (std::size_t start = 0; start < descriptor.size();) {
        const std::size_t end = std::min(descriptor.find_first_of("\n\r", start), descriptor.size());
        std::string_view line = descriptor.substr(start, end - start);
        start = end + 1;
        line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
        if (!line.starts_with("RW") && !line.starts_with("RDONLY") && !line.starts_with("NOACCESS")) continue;
        const auto open = line.find('"');
        if (open == std::string_view::npos) continue;
        const auto close = line.find('"', open + 1);
        names.emplace_back(line.substr(open + 1, close == std::string_view::npos ? close : close - open - 1));
    }
    return names;
}

FoundFormat vmdkSparseFormat(int fd, std::string_view header) {
    FoundFormat found = plain(ImageFormat::vmdk);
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
        const std::string descriptor = readAt(fd, 0, largestDescriptor);
        found.appendOnly = createType(descriptor) == "streamOptimized";
        found.dataFiles = extentFiles(descriptor);
        return found;
    }
    // A dynamic or differencing VHD starts with a copy of its footer; a
    // fixed one has it only at its end.
    if (const auto type = vhdType(header); type && *type != ImageFormat::vhdFixed) return plain(*type);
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
