#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// What kind of disk image a file is, found from its contents (never from its
// name): the magic numbers and the few header fields that decide how it can
// be reached. The bytes of the disk inside are left to the tools made for
// each format.
namespace kalventor::dos::image {

enum class ImageFormat {
    raw,              // the disk itself, byte for byte
    vhdFixed,         // the disk, then a 512-byte footer
    vhdDynamic,
    vhdDifferencing,  // changes to a parent disk, which the image tools cannot open
    qcow2,
    vdi,
    vmdk,             // monolithic sparse, or a descriptor naming its extents
};

struct FoundFormat {
    ImageFormat format = ImageFormat::raw;
    bool encrypted = false;     // qcow2 with an encryption method
    bool appendOnly = false;    // stream-optimized VMDK: takes no writes in place
    std::string backingFile;    // qcow2: the base image, as the header names it
    std::uint64_t diskBytes = 0;  // raw and fixed VHD: the bytes of the disk
};

// The format of the open image `fd` whose size is `fileBytes`. Anything not
// recognised is raw, as every image was before these formats.
FoundFormat formatOf(int fd, std::uint64_t fileBytes);

// Whether `file` is a regular file that holds a disk image, by its
// contents: a FAT boot sector (a floppy or a partition by itself), an MBR
// partition table (a whole disk), or a format formatOf finds besides raw.
// What the program takes for a drive rather than a document; any other file,
// or one that cannot be read, is not an image.
bool isDiskImage(const std::filesystem::path& file);

// The driver name the image tools (qemu) give the format; empty for those
// reached directly (raw, fixed VHD) or not at all (differencing VHD).
const char* toolDriverOf(ImageFormat format) noexcept;

}  // namespace kalventor::dos::image
