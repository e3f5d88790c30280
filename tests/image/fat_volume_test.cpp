/*
 * Checks where a FAT volume is found in an image file, as a byte offset from its start, or that
 * none is found. Each test builds its image on the spot and asks through offsetIn, either with no
 * partition, which means the first one holding FAT, or with a number counted from 1.
 */
#include <fcntl.h>

#include <gtest/gtest.h>

#include "image_fixture.h"
#include "platform/dos/image/fat_volume.h"

namespace kalventor::testing {
namespace {

using dos::image::fatVolumeOffset;

// Throws if the file cannot be opened, so that a missing image is not mistaken for one without a
// volume.
std::optional<std::uint64_t> offsetIn(const std::filesystem::path& file, std::optional<int> partition) {
    dos::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) throw std::runtime_error("cannot open " + file.string());
    return fatVolumeOffset(fd.get(), partition);
}

constexpr std::optional<std::uint64_t> none = std::nullopt;

TEST(FatVolume, FloppyImageIsTheVolumeItselfAndHasNoPartitions) {
    const TestImage floppy(ImageKind::floppy);
    EXPECT_EQ(offsetIn(floppy.file, std::nullopt), std::optional<std::uint64_t>(0));
    EXPECT_EQ(offsetIn(floppy.file, 1), none);
}

TEST(FatVolume, PartitionedDiskGivesTheFirstFatPartitionOrTheOneNamed) {
    const TestImage disk(ImageKind::fat16Partition);
    // Sector 2048 of 512 bytes: 2048 * 512 = 1048576. The second partition starts 16 MiB later.
    EXPECT_EQ(offsetIn(disk.file, std::nullopt), std::optional<std::uint64_t>(1048576));
    EXPECT_EQ(offsetIn(disk.file, 1), std::optional<std::uint64_t>(1048576));
    EXPECT_EQ(offsetIn(disk.file, 2), std::optional<std::uint64_t>(17825792));
    EXPECT_EQ(offsetIn(disk.file, 3), none);  // an unused entry
    // Numbers outside the table's four entries, 1 to 4, give no volume rather than an error.
    EXPECT_EQ(offsetIn(disk.file, 0), none);
    EXPECT_EQ(offsetIn(disk.file, 5), none);
}

TEST(FatVolume, PartitionsThatHoldNoFatAreSkippedOrRefused) {
    TempDir directory;
    const auto file = directory / "mixed.img";
    std::filesystem::resize_file(TestImage::createEmpty(file), 48 * 1024 * 1024);
    // A Linux partition first, then FAT16; and a FAT16 entry whose sectors
    // were never formatted.
    must({"sfdisk", "-q", file.string()},
         "label: dos\nstart=2048, size=8192, type=83\nstart=10240, size=32768, type=6\nstart=43008, size=4096, type=6\n");
    // The offset is in sectors but the size in KiB: 16384 KiB are the 32768 sectors of partition
    // 2. Partition 3 keeps its zeros.
    must({"mkfs.fat", "-F", "16", "--offset", "10240", file.string(), "16384"});
    EXPECT_EQ(offsetIn(file, std::nullopt), std::optional<std::uint64_t>(10240 * 512));
    EXPECT_EQ(offsetIn(file, 1), none);
    EXPECT_EQ(offsetIn(file, 2), std::optional<std::uint64_t>(10240 * 512));
    // A FAT type in the table is not enough without a formatted volume behind it.
    EXPECT_EQ(offsetIn(file, 3), none);
}

TEST(FatVolume, AnythingElseHoldsNoVolume) {
    TempDir directory;
    const auto zeros = directory / "zeros.img";
    std::filesystem::resize_file(TestImage::createEmpty(zeros), 1024 * 1024);
    EXPECT_EQ(offsetIn(zeros, std::nullopt), none);
    const auto shortFile = directory / "short.img";
    // Shorter than a single sector of 512 bytes.
    std::ofstream(shortFile, std::ios::binary) << std::string(100, '\xEB');
    EXPECT_EQ(offsetIn(shortFile, std::nullopt), none);
    const auto linuxOnly = directory / "linux.img";
    std::filesystem::resize_file(TestImage::createEmpty(linuxOnly), 8 * 1024 * 1024);
    must({"sfdisk", "-q", linuxOnly.string()}, "label: dos\nstart=2048, type=83\n");
    EXPECT_EQ(offsetIn(linuxOnly, std::nullopt), none);
}

}  // namespace
}  // namespace kalventor::testing
