/*
 * Builds FAT disk images for the tests and looks into them with external programs, independently
 * of the code under test. A TestImage makes its image in a temporary directory and records where
 * the volume starts, and its helpers pass that offset to the mtools commands through runProgram.
 * Setup steps go through must, which throws when a tool fails, while queries read the tool's
 * output. fatChainOf and setFatEntry serve to damage a FAT on purpose, and failureOf turns a
 * DosError into a number to compare.
 */
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dos/command_output.h"
#include "platform/dos/image/fat_check.h"
#include "platform/dos/image/image_drive.h"
#include "platform/dos_error.h"
#include "temp_dir.h"

// POSIX leaves the declaration of environ to the program; posix_spawn needs it to pass the
// environment on.
extern char** environ;

namespace kalventor::testing {

// Runs a program found on PATH (or in the system directories) with `input`
// on its standard input; its exit status, and its output in `output`.
inline int runProgram(const std::vector<std::string>& argv, const std::string& input = "",
                      std::string* output = nullptr) {
    std::string program;
    // The system directories are added because mkfs.fat, fsck.fat and sfdisk often live in an sbin
    // directory that is not on an ordinary user's PATH.
    const std::string path = std::string(std::getenv("PATH") ? std::getenv("PATH") : "") + ":/usr/sbin:/sbin:/usr/bin:/bin";
    for (std::size_t start = 0; start <= path.size();) {
        const auto end = std::min(path.find(':', start), path.size());
        const std::string candidate = path.substr(start, end - start) + "/" + argv[0];
        // Empty entries are skipped, so an unset PATH, which leaves a leading colon, does not make
        // the search look in the root directory.
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) {
            program = candidate;
            break;
        }
        start = end + 1;
    }
    if (program.empty()) throw std::runtime_error(argv[0] + " is not installed");
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // Standard error goes into the same pipe, so an error message is part of the output that must
    // puts in its exception.
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    // The child must not keep the write end of its own input pipe, or it would never see the end
    // of its input.
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    const int error = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    // posix_spawn returns the error number itself and does not report through errno.
    if (error != 0) throw std::runtime_error("cannot start " + program);
    // All input is written before any output is read, which suits short input such as the
    // partition script for sfdisk.
    if (!input.empty() && ::write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size()))
        throw std::runtime_error("cannot feed " + program);
    ::close(in[1]);
    std::string text;
    char buffer[4096];
    // Reads until the child closes its output, and only then waits for it: a child blocked on a
    // full pipe would never exit. The end is seen only because the parent has closed its own copy
    // of out[1].
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (output) *output = text;
    // A program ended by a signal gives -1, which callers treat as a failure like any nonzero
    // status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Throws std::runtime_error, which failureOf does not catch, so a broken setup cannot pass for an
// expected refusal.
inline void must(const std::vector<std::string>& argv, const std::string& input = "") {
    std::string output;
    if (runProgram(argv, input, &output) != 0) {
        std::string line;
        for (const auto& a : argv) line += a + " ";
        throw std::runtime_error(line + "failed: " + output);
    }
}

// The kinds of image a drive can be.
enum class ImageKind { floppy, fat16Partition, fat32Partition };

inline std::string kindName(ImageKind kind) {
    switch (kind) {
    case ImageKind::floppy: return "floppy";
    case ImageKind::fat16Partition: return "fat16";
    case ImageKind::fat32Partition: return "fat32";
    }
    return "?";
}

// Images made with the system's tools in a temporary directory. The
// partitioned disk has FAT16 as partition 1 and FAT32 as partition 2.
struct TestImage {
    // Counted in 512-byte sectors, and repeated as plain numbers in the sfdisk script and the
    // mkfs.fat calls, so all must change together. The FAT32 partition starts where FAT16 ends:
    // 2048 + 32768 = 34816.
    static constexpr std::uint64_t fat16Start = 2048, fat16Sectors = 32768;
    static constexpr std::uint64_t fat32Start = 34816, fat32Sectors = 81920;

    TempDir directory;
    std::filesystem::path file;
    dos::image::ImageSetting setting;
    // The volume's place within the file in bytes. Both cover the whole file for a floppy; for
    // FAT16 the offset is 2048 * 512 = 1048576.
    std::uint64_t offset = 0, size = 0;

    explicit TestImage(ImageKind kind) {
        file = directory / (kind == ImageKind::floppy ? "floppy.img" : "disk.img");
        if (kind == ImageKind::floppy) {
            must({"mkfs.fat", "-C", file.string(), "1440"});
            size = 1440 * 1024;
        } else {
            // The file ends with the FAT32 partition: (34816 + 81920) * 512 = 59768832 bytes.
            std::filesystem::resize_file(createEmpty(file), (fat32Start + fat32Sectors) * 512);
            must({"sfdisk", "-q", file.string()},
                 "label: dos\nstart=2048, size=32768, type=6\nstart=34816, size=81920, type=c\n");
            // mkfs.fat takes the offset in sectors but the size in blocks of 1024 bytes, hence the
            // division by 2: 32768 sectors become 16384 blocks.
            must({"mkfs.fat", "-F", "16", "--offset", "2048", file.string(), std::to_string(fat16Sectors / 2)});
            // One sector per cluster keeps the count above the 65525 clusters FAT32 needs; with
            // eight, 81920 sectors would give only about 10000.
            must({"mkfs.fat", "-F", "32", "-s", "1", "--offset", "34816", file.string(), std::to_string(fat32Sectors / 2)});
        }
        setting.image = file;
        if (kind == ImageKind::fat16Partition) {
            offset = fat16Start * 512;
            size = fat16Sectors * 512;
        } else if (kind == ImageKind::fat32Partition) {
            // Only FAT32 names its partition. The FAT16 kind leaves the setting as it is, so the
            // drive has to find partition 1 by itself.
            setting.partition = 2;
            offset = fat32Start * 512;
            size = fat32Sectors * 512;
        }
    }

    // Returns its argument by reference so that the call can be nested in resize_file; the path
    // must outlive the result.
    static const std::filesystem::path& createEmpty(const std::filesystem::path& path) {
        std::ofstream(path, std::ios::binary).flush();
        return path;
    }

    // The form in which mtools takes a volume inside a larger file, such as disk.img@@1048576.
    std::string volumeArgument() const { return file.string() + "@@" + std::to_string(offset); }

    // Puts `bytes` on the volume as `name` ("::/DOS/X.TXT"), with the tools
    // directly.
    void put(const std::string& name, const std::string& bytes) const {
        const auto source = directory / "put.tmp";
        // The temporary stream is closed at the end of this statement, so the bytes are on file
        // before mcopy reads them.
        std::ofstream(source, std::ios::binary) << bytes;
        must({"mcopy", "-o", "-i", volumeArgument(), source.string(), name});
    }
    void makeDirectory(const std::string& name) const { must({"mmd", "-i", volumeArgument(), name}); }
    void setAttributes(const std::string& flags, const std::string& name) const {
        must({"mattrib", "-i", volumeArgument(), flags, name});
    }

    // The bytes of a file on the volume, or "<missing>".
    std::string get(const std::string& name) const {
        std::string output;
        // Any failure of mtype counts as missing, not only an absent file.
        if (runProgram({"mtype", "-i", volumeArgument(), name}, "", &output) != 0) return "<missing>";
        return output;
    }

    // The short names in a directory of the volume ("::/" for the root).
    std::vector<std::string> names(const std::string& directory = "::/") const {
        std::string listing;
        // The -a option lists hidden files as well. Sorting then makes the result independent of
        // the order of the entries on the volume.
        runProgram({"mdir", "-a", "-i", volumeArgument(), directory}, "", &listing);
        std::vector<std::string> result;
        for (const auto& entry : dos::image::parseDirectoryListing(listing)) result.push_back(entry.name);
        std::sort(result.begin(), result.end());
        return result;
    }

    // Each short name of a directory with its long name ("" for none), in
    // name order: "LONGNA~1.TXT=Long Name.txt".
    std::vector<std::string> namesWithLongNames(const std::string& directory = "::/") const {
        std::string listing;
        runProgram({"mdir", "-a", "-i", volumeArgument(), directory}, "", &listing);
        std::vector<std::string> result;
        for (const auto& entry : dos::image::parseDirectoryListing(listing)) result.push_back(entry.name + "=" + entry.longName);
        std::sort(result.begin(), result.end());
        return result;
    }

    // fsck.fat -n over the volume alone; "" when it is clean, else its report.
    std::string check() const {
        // fsck.fat expects a volume at the start of its file, so the bytes from offset on are
        // copied to a file of their own. The image itself is never handed to it.
        const auto copy = directory / "volume.check";
        {
            std::ifstream in(file, std::ios::binary);
            in.seekg(static_cast<std::streamoff>(offset));
            std::string bytes(size, '\0');
            in.read(bytes.data(), static_cast<std::streamsize>(size));
            std::ofstream(copy, std::ios::binary).write(bytes.data(), in.gcount());
        }
        std::string report;
        const int status = runProgram({"fsck.fat", "-n", copy.string()}, "", &report);
        std::filesystem::remove(copy);
        return status == 0 ? "" : report;
    }
};

// A command's output, kept as text.
struct TextOutput : CommandOutput {
    // Pieces are only appended and started does not clear them, so one object used for several
    // commands holds all their output.
    std::string text;
    void started() override {}
    void write(std::string_view piece) override { text += piece; }
    void finished() noexcept override {}
};

// The clusters of a file on the volume ("::/CONFIG.SYS"), as mshowfat shows them.
inline std::vector<std::uint32_t> fatChainOf(const TestImage& image, const std::string& name) {
    std::string output;
    runProgram({"mshowfat", "-i", image.volumeArgument(), name}, "", &output);
    // The result is empty when mshowfat shows no chain, so a caller must be sure of the file
    // before using front or back.
    const auto chains = dos::image::parseShownChains(output);
    return chains.empty() ? std::vector<std::uint32_t>{} : chains.front().clusters;
}

// Damage made by hand: the entry of `cluster` in FAT copy `copy` (0 or 1)
// of a FAT12, FAT16 or FAT32 volume made `value`.
inline void setFatEntry(const TestImage& image, int bits, int copy, std::uint32_t cluster, std::uint32_t value) {
    std::fstream file(image.file, std::ios::in | std::ios::out | std::ios::binary);
    unsigned char boot[64];
    file.seekg(static_cast<std::streamoff>(image.offset));
    file.read(reinterpret_cast<char*>(boot), sizeof boot);
    // Reads a little-endian number from the boot sector, highest byte first: the bytes 00 02 give
    // 0x0200, or 512.
    const auto le = [&](int at, int width) {
        std::uint32_t v = 0;
        for (int i = width - 1; i >= 0; --i) v = v << 8 | boot[at + i];
        return v;
    };
    // The 16-bit count of sectors per FAT at offset 22 is zero on FAT32, which keeps a 32-bit
    // count at offset 36 instead.
    const std::uint64_t fatSectors = le(22, 2) != 0 ? le(22, 2) : le(36, 4);
    // The first FAT follows the reserved sectors, and the copies follow one another. With 1
    // reserved sector, 512-byte sectors and 9 sectors per FAT, copy 1 starts at 512 + 4608 = 5120.
    const std::uint64_t fat = image.offset + std::uint64_t{le(14, 2)} * le(11, 2) + copy * fatSectors * le(11, 2);
    // A FAT12 entry takes one and a half bytes, so cluster 5 starts at byte 5 + 2 = 7 of the FAT.
    // FAT16 and FAT32 entries take 2 and 4 bytes.
    const std::uint64_t at = fat + (bits == 12 ? cluster + cluster / 2 : cluster * (bits / 8ULL));
    unsigned char entry[4];
    file.seekg(static_cast<std::streamoff>(at));
    file.read(reinterpret_cast<char*>(entry), 4);
    if (bits == 12) {
        std::uint32_t word = entry[0] | entry[1] << 8;
        // Two FAT12 entries share a byte, so the neighbour's four bits must be kept. With the word
        // 0xABCD and the value 0x123, an odd cluster gives 0x123D and an even one 0xA123. The
        // value must fit in 12 bits.
        word = cluster % 2 ? (word & 0x000F) | value << 4 : (word & 0xF000) | value;
        entry[0] = static_cast<unsigned char>(word);
        entry[1] = static_cast<unsigned char>(word >> 8);
    } else {
        for (int i = 0; i < 4; ++i) entry[i] = static_cast<unsigned char>(value >> (8 * i));
    }
    // A stream open for both needs a seek between reading and writing, and the read has moved the
    // position past the entry.
    file.seekp(static_cast<std::streamoff>(at));
    file.write(reinterpret_cast<const char*>(entry), bits == 32 ? 4 : 2);
}

// The code a call fails with; 0 when it does not fail.
template <typename Call>
int failureOf(Call&& call) {
    // Only DosError is turned into a code; any other exception passes through and fails the test.
    try {
        call();
    } catch (const DosError& error) {
        return static_cast<int>(error.code());
    }
    return 0;
}

}  // namespace kalventor::testing
