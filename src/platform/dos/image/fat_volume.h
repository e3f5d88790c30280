#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/dos/host_calls.h"

// Where the FAT volume of a disk image begins: a whole disk with an MBR
// partition table, or a floppy or partition image that is the volume itself.
// Pure reading of the first sectors; nothing of the file system beyond its
// boot sector.
namespace kalventor::dos::image {

constexpr std::size_t sectorSize = 512;
using Sector = std::span<const std::uint8_t, sectorSize>;

struct PartitionEntry {
    std::uint8_t status = 0;  // 0x80 active, 0x00 not; anything else: no table
    std::uint8_t type = 0;    // 0: unused
    std::uint32_t firstSector = 0;
    std::uint32_t sectors = 0;
};

// A boot sector whose BIOS parameter block describes a FAT12, FAT16 or
// FAT32 volume: a jump, a sector size of 512 to 4096, a power-of-two cluster,
// reserved sectors, one or two FATs, a FAT media byte and a size.
bool isFatBootSector(Sector sector) noexcept;

// The four primary entries of an MBR; nullopt when the sector holds no table
// (no 55 AA signature, or an entry whose status is neither 0x00 nor 0x80).
std::optional<std::array<PartitionEntry, 4>> partitionTable(Sector sector) noexcept;

// The partition types DOS and Windows give FAT volumes, hidden ones included.
bool isFatPartitionType(std::uint8_t type) noexcept;

// The byte offset of the volume: partition `partition` (1-4) when one is
// named, otherwise the image itself when its first sector is a FAT boot
// sector, else the first FAT partition of its table. Nullopt when there is
// none (no table, no such entry, or no FAT boot sector where it points).
std::optional<std::uint64_t> fatVolumeOffset(int imageFd, std::optional<int> partition,
                                             const HostCalls& calls = realHostCalls()) noexcept;

}  // namespace kalventor::dos::image
