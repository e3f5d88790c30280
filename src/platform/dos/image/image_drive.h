#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_name.h"
#include "platform/dos/image/fat_tools.h"
#include "platform/dos/image/image_setting.h"
#include "platform/dos/image/raw_disk.h"
#include "platform/dos/image/tool_output.h"
#include "platform/dos/unique_fd.h"

namespace kalventor::dos::image {

// One file on one image's volume, for telling whether two names mean the
// same file.
struct ImageFileKey {
    dev_t device = 0;
    ino_t inode = 0;
    std::uint64_t offset = 0;
    std::string path;  // short names from the root: "DOS/CONFIG.SYS"
    friend bool operator==(const ImageFileKey&, const ImageFileKey&) = default;
};

class ImageFileWriter;

// The largest file read from an image (it is copied into memory whole).
constexpr std::uint64_t largestFileRead = 64 * 1024 * 1024;

// The DOS file operations on an image drive, through the FAT tools. Names are
// 8.3 (64 otherwise) and found as FAT finds them, without regard to case; a
// new name is stored upper case. The image is looked at afresh by every call.
// An image holding no FAT volume is a drive without its directory: 76.
class ImageDrive {
public:
    ImageDrive(ImageSetting setting, const std::string& searchPath, ImageFaultHook faults = {});

    // The file's whole content, copied out of the image into a file of its
    // own in memory, positioned at its start; `status` is that copy's, with
    // the file's date and a mode of 0666. 64, 76, 53, 75 (a directory), 71
    // (image gone), 7 (larger than largestFileRead), 57.
    UniqueFd openToRead(const DosPath& path, ImageFileKey& key, struct stat& status) const;

    // The replacement of a file that may exist; nothing reaches the image
    // before commit(). 75 for a read-only file or image, 70 for an image
    // another process is using, 76, 64.
    ImageFileWriter startReplacing(const DosPath& path) const;

    // Deletes every file the name matches (wildcards pass over hidden and
    // system files, as DOS's DEL does). 53 no match, 55 the open file, 75 a
    // read-only file, an image read-only or in use, 64, 76.
    void deleteMatching(const DosPath& path, const std::optional<ImageFileKey>& openFile) const;

    std::optional<ImageFileKey> existingFile(const DosPath& path) const;
    // The root ("D:"), or an existing directory.
    bool isDirectory(const DosPath& path) const;

    const ImageSetting& setting() const noexcept { return setting_; }

private:
    friend class ImageFileWriter;

    struct Volume {
        RawDisk disk;  // what keeps the raw disk there while `image` is open on it
        UniqueFd image;
        struct stat status {};
        ToolVolume tool;
    };
    // The volume, reached through `image` (open), or by opening the image to
    // read. 71 when the image is gone, 76 when it holds no FAT volume.
    Volume openVolume(UniqueFd image = UniqueFd()) const;
    // The entries of a directory, hidden ones included or not; 76 when it is
    // missing.
    std::vector<ImageEntry> list(const Volume& volume, const std::vector<std::string>& directories,
                                 bool withHidden) const;
    std::optional<ImageAttributes> attributesOf(const Volume& volume, const std::string& toolName) const;
    ImageFileKey keyOf(const Volume& volume, const std::vector<std::string>& directories, const std::string& leaf) const;
    bool fails(ImageSaveStep step) const { return faults_ && faults_(step); }

    ImageSetting setting_;
    FatTools tools_;
    RawDisks disks_;
    ImageFaultHook faults_;
};

// The replacement of one file on an image. The new text collects in memory;
// commit() writes it in four steps, since FAT has no atomic replace:
//   1. the whole text to a new temporary 8.3 name in the file's directory;
//   2. the old file renamed to a second temporary name;
//   3. the first temporary renamed to the file's name;
//   4. the second temporary (the old text) deleted.
// The image is flushed to disk after step 1 and after step 4. The image is
// locked (see openForWriting) from the first step to the last. At every instant the whole old text or the whole new text is on the image,
// under the file's name or a temporary one. A failure in step 1 leaves the
// old file as it was and removes the temporary; a failure in steps 2 or 3
// puts the old file back under its name where it can; a failure in step 4
// leaves the old text under its temporary name and the save done.
class ImageFileWriter {
public:
    // `target`: the file being replaced, if the name exists.
    ImageFileWriter(ImageDrive drive, std::vector<std::string> directories, std::string leaf,
                    std::optional<ImageFileKey> target);
    ImageFileWriter(ImageFileWriter&&) noexcept = default;
    ImageFileWriter& operator=(ImageFileWriter&&) = delete;

    // Held in memory until the commit: 7 past largestFileRead.
    void write(std::string_view bytes);
    // The new file's modification time (COPY keeps the source's date).
    void setTimes(const struct timespec& accessed, const struct timespec& modified);
    // Throws DosError: 70 for an image in use or a name made or removed since
    // the open, 75 for a read-only image or file, 61 full, 71, 57 for any
    // other failure of the tools. A hidden or system file stays so.
    void commit();

    // The file being replaced, if there is one.
    const std::optional<ImageFileKey>& target() const noexcept { return target_; }

private:
    ImageDrive drive_;
    std::vector<std::string> directories_;
    std::string leaf_;
    std::optional<ImageFileKey> target_;
    UniqueFd text_;
    std::uint64_t written_ = 0;
    bool timesSet_ = false;
};

}  // namespace kalventor::dos::image
