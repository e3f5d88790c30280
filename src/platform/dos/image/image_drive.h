#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_name.h"
#include "platform/dos/image/fat_check.h"
#include "platform/dos/image/fat_tools.h"
#include "platform/dos/image/image_setting.h"
#include "platform/dos/image/image_volume.h"
#include "platform/dos/image/raw_disk.h"
#include "platform/dos/unique_fd.h"

namespace kalventor::dos::image {

class ImageFileWriter;

// The largest file read from an image (it is copied into memory whole).
constexpr std::uint64_t largestFileRead = 64 * 1024 * 1024;

// Whether a drive settles the saves that were stopped half done (see
// save_journal.h) when it reads a directory where it may write: a drive of
// the editor's files does, one that only looks (the boot check) does not.
enum class InterruptedSaves { leftAlone, settled };

// The DOS file operations on an image drive, through the FAT tools. Names are
// 8.3 (badFileName (64) otherwise) and found as FAT finds them, without regard
// to case; a new name is stored upper case. The image is looked at afresh by
// every call. An image holding no FAT volume is a drive without its directory:
// pathNotFound (76). Before any write the volume is checked where the write
// touches it (see fatDamage): a damaged one is only read, its writes refused
// with pathFileAccessError (75) and notice() telling the user.
class ImageDrive {
public:
    ImageDrive(ImageSetting setting, const std::string& searchPath, const HostCalls& calls = realHostCalls(),
               InterruptedSaves saves = InterruptedSaves::leftAlone);

    // The file's whole content, copied out of the image into a file of its own
    // in memory, positioned at its start; `status` is that copy's, with the
    // file's date and a mode of 0666. badFileName (64), pathNotFound (76),
    // fileNotFound (53), pathFileAccessError (75) (a directory), diskNotReady
    // (71) (image gone), outOfMemory (7) (larger than largestFileRead),
    // deviceIoError (57).
    UniqueFd openToRead(const DosPath& path, ImageFileKey& key, struct stat& status) const;

    // The replacement of a file that may exist; nothing reaches the image
    // before commit(). pathFileAccessError (75) for a read-only file or image,
    // permissionDenied (70) for an image another process is using, pathNotFound
    // (76), badFileName (64).
    ImageFileWriter startReplacing(const DosPath& path) const;

    // Deletes every file the name matches (wildcards pass over hidden and
    // system files, as DOS's DEL does). fileNotFound (53) no match,
    // fileAlreadyOpen (55) the open file, pathFileAccessError (75) a read-only
    // file, an image read-only or in use, a volume damaged where the files
    // are, badFileName (64), pathNotFound (76).
    void deleteMatching(const DosPath& path, const std::optional<ImageFileKey>& openFile) const;

    std::optional<ImageFileKey> existingFile(const DosPath& path) const;
    // The root ("D:"), or an existing directory.
    bool isDirectory(const DosPath& path) const;

    const ImageSetting& setting() const noexcept { return setting_; }

    // The volume, reached through `image` (open, perhaps locked for
    // writing), or by opening the image to read; see ImageVolume.
    ImageVolume openVolume(UniqueFd image = UniqueFd()) const {
        return ImageVolume(setting_, tools_, disks_, std::move(image));
    }
    const HostCalls& calls() const noexcept { return tools_.calls(); }

    // pathFileAccessError (75) when the volume is damaged where `reach`
    // touches it; from then on notice() says so.
    void requireSound(const ImageVolume& volume, const WriteReach& reach) const;
    // The saves recorded in `name`'s directory settled on `volume` (open for
    // writing and locked), and `name` looked up again; pathFileAccessError
    // (75) when the volume is damaged where they touch it.
    void settleInterruptedSaves(const ImageVolume& volume, ImageLookup& name) const;
    // "the FAT of IMAGE is damaged; run fsck.fat on it" once a write was
    // refused for a damaged volume (by this drive or a copy of it); else empty.
    std::string notice() const;

private:
    struct Found;
    // The name checked as 8.3, the volume opened, its directory listed and
    // the leaf looked for: how every call on one name begins.
    Found lookUp(const DosPath& path) const;
    // lookUp, after the saves recorded in the directory are settled where
    // this drive settles them and the image can be written now.
    Found settledLookUp(const DosPath& path) const;

    ImageSetting setting_;
    FatTools tools_;
    RawDisks disks_;
    InterruptedSaves saves_;
    std::shared_ptr<bool> damaged_ = std::make_shared<bool>(false);
};

// The replacement of one file on an image. The new text collects in memory;
// commit() writes it in steps, since FAT has no atomic replace:
//   0. a journal naming the file, in its directory (see save_journal.h);
//   1. the whole text to a new temporary 8.3 name in the file's directory;
//   2. the old file renamed to a second temporary name;
//   3. the first temporary renamed to the file's name;
//   4. the second temporary (the old text) deleted, then the journal.
// Before step 0 the saves stopped half done in the directory are settled and
// the volume is checked where the save touches it. The image is flushed to
// disk after step 1 and after step 4. The image is
// locked (see openForWriting) from the first step to the last. At every instant
// the whole old text or the whole new text is on the image, under the file's
// name or a temporary one. A failure in step 1 leaves the old file as it was
// and removes the temporary; a failure in steps 2 or 3 puts the old file back
// under its name where it can; a failure in step 4 leaves the old text under
// its temporary name and the save done.
class ImageFileWriter {
public:
    // `target`: the file being replaced, if the name exists.
    ImageFileWriter(ImageDrive drive, std::vector<std::string> directories, std::string leaf,
                    std::optional<ImageFileKey> target);
    ImageFileWriter(ImageFileWriter&&) noexcept = default;
    ImageFileWriter& operator=(ImageFileWriter&&) = delete;

    // Held in memory until the commit: outOfMemory (7) past largestFileRead.
    void write(std::string_view bytes);
    // The new file's modification time (COPY keeps the source's date).
    void setTimes(const struct timespec& accessed, const struct timespec& modified);
    // Throws DosError: permissionDenied (70) for an image in use or a name made
    // or removed since the open, pathFileAccessError (75) for a read-only image
    // or file or a volume damaged where the save touches it, diskFull (61) full, diskNotReady (71), deviceIoError (57) for
    // any other failure of the tools. A hidden or system file stays so.
    void commit();

    // The file being replaced, if there is one.
    const std::optional<ImageFileKey>& target() const noexcept { return target_; }
    // After a commit: the old text's temporary name ("DOS/~KVO0001.TMP") when
    // step 4 could not delete it, else the journal's when that stayed; empty
    // when nothing was left.
    const std::string& leftBehind() const noexcept { return leftBehind_; }

private:
    ImageDrive drive_;
    std::vector<std::string> directories_;
    std::string leaf_;
    std::optional<ImageFileKey> target_;
    UniqueFd text_;
    std::uint64_t written_ = 0;
    bool timesSet_ = false;
    std::string leftBehind_;
};

}  // namespace kalventor::dos::image
