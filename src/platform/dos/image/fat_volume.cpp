#include "platform/dos/image/fat_volume.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kalventor::dos::image {

namespace {

constexpr std::size_t tableOffset = 446;
constexpr std::size_t entrySize = 16;

// FAT12; FAT16 below 32 MB; FAT16; FAT32 (CHS, LBA); FAT16 (LBA); and the
// same with the hidden bit (0x10) that boot managers set.
constexpr std::array<std::uint8_t, 12> fatPartitionTypes{0x01, 0x04, 0x06, 0x0B, 0x0C, 0x0E,
                                                         0x11, 0x14, 0x16, 0x1B, 0x1C, 0x1E};

std::uint16_t le16(Sector s, std::size_t at) noexcept { return static_cast<std::uint16_t>(s[at] | s[at + 1] << 8); }

std::uint32_t le32(Sector s, std::size_t at) noexcept {
    return static_cast<std::uint32_t>(s[at]) | static_cast<std::uint32_t>(s[at + 1]) << 8 |
           static_cast<std::uint32_t>(s[at + 2]) << 16 | static_cast<std::uint32_t>(s[at + 3]) << 24;
}

bool isPowerOfTwo(unsigned value) noexcept { return value != 0 && (value & (value - 1)) == 0; }

// The sector at a byte offset of the image: the count read (fewer at its
// end), or -1.
long readAt(const HostCalls& calls, int fd, std::uint8_t* buffer, std::uint64_t offset) noexcept {
    std::size_t done = 0;
    while (done < sectorSize) {
        const ssize_t got = calls.pread(fd, buffer + done, sectorSize - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<long>(done);
}

// The boot sector at `offset` describes a FAT volume.
bool fatAt(const HostCalls& calls, int fd, std::uint64_t offset) noexcept {
    std::array<std::uint8_t, sectorSize> sector{};
    return readAt(calls, fd, sector.data(), offset) == static_cast<long>(sectorSize) && isFatBootSector(sector);
}

}  // namespace

bool isFatBootSector(Sector s) noexcept {
    if (s[0] != 0xEB && s[0] != 0xE9) return false;
    const unsigned bytesPerSector = le16(s, 11);
    if (!isPowerOfTwo(bytesPerSector) || bytesPerSector < 512 || bytesPerSector > 4096) return false;
    if (!isPowerOfTwo(s[13])) return false;  // sectors per cluster, 1 to 128
    if (le16(s, 14) == 0) return false;      // reserved sectors: the boot sector at least
    if (s[16] != 1 && s[16] != 2) return false;
    if (s[21] != 0xF0 && s[21] < 0xF8) return false;
    if (le16(s, 19) == 0 && le32(s, 32) == 0) return false;
    const unsigned rootEntries = le16(s, 17);
    const unsigned fat16Sectors = le16(s, 22);
    if (rootEntries != 0) return fat16Sectors != 0;
    // FAT32: no fixed root directory, and the FAT's size in its own field.
    return fat16Sectors == 0 && le32(s, 36) != 0;
}

std::optional<std::array<PartitionEntry, 4>> partitionTable(Sector s) noexcept {
    if (s[510] != 0x55 || s[511] != 0xAA) return std::nullopt;
    std::array<PartitionEntry, 4> entries{};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t at = tableOffset + i * entrySize;
        PartitionEntry& entry = entries[i];
        entry.status = s[at];
        entry.type = s[at + 4];
        entry.firstSector = le32(s, at + 8);
        entry.sectors = le32(s, at + 12);
        if (entry.status != 0x00 && entry.status != 0x80) return std::nullopt;
    }
    return entries;
}

bool isFatPartitionType(std::uint8_t type) noexcept {
    return std::find(fatPartitionTypes.begin(), fatPartitionTypes.end(), type) != fatPartitionTypes.end();
}

std::optional<std::uint64_t> fatVolumeOffset(int imageFd, std::optional<int> partition, const HostCalls& calls) noexcept {
    std::array<std::uint8_t, sectorSize> first{};
    if (readAt(calls, imageFd, first.data(), 0) != static_cast<long>(sectorSize)) return std::nullopt;
    // A volume with no table in front of it has no partitions to name.
    if (isFatBootSector(first)) return partition ? std::nullopt : std::optional<std::uint64_t>(0);
    const auto table = partitionTable(first);
    if (!table) return std::nullopt;
    const auto usable = [&](const PartitionEntry& entry) {
        return entry.type != 0 && entry.firstSector != 0 &&
               fatAt(calls, imageFd, std::uint64_t{entry.firstSector} * sectorSize);
    };
    if (partition) {
        if (*partition < 1 || *partition > 4) return std::nullopt;
        const PartitionEntry& entry = (*table)[static_cast<std::size_t>(*partition - 1)];
        if (!usable(entry)) return std::nullopt;
        return std::uint64_t{entry.firstSector} * sectorSize;
    }
    for (const auto& entry : *table)
        if (isFatPartitionType(entry.type) && usable(entry)) return std::uint64_t{entry.firstSector} * sectorSize;
    return std::nullopt;
}

}  // namespace kalventor::dos::image
