#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/image/fat_tools.h"
#include "platform/dos/image/image_setting.h"
#include "platform/dos/image/raw_disk.h"
#include "platform/dos/image/tool_output.h"
#include "platform/dos/unique_fd.h"
#include "platform/dos_error.h"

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

// The DOS codes for an image that may not be written now (see
// openForWriting): one read-only, and one another process is using.
struct WriteRefusalCodes {
    ErrorCode readOnly = ErrorCode::pathFileAccessError;
    ErrorCode inUse = ErrorCode::permissionDenied;
};

// The image open for writing and locked, the lock held while the result
// stays open; a refusal throws DosError with the code `codes` gives it, a
// vanished image 71.
UniqueFd requireWritable(const ImageSetting& setting, const HostCalls& calls, WriteRefusalCodes codes = {});

// A name on a volume with the directory that holds it: its entries as the
// tools list them (hidden ones included), and the name's own entry if any.
struct ImageLookup {
    std::vector<std::string> directories;  // short names from the root
    std::string leaf;                      // short name; empty for a directory itself
    std::vector<ImageEntry> entries;
    std::optional<ImageEntry> entry;
};

// One FAT volume of an image, open: what the tools work on, looked at afresh
// by every list.
class ImageVolume {
public:
    // Reached through `image` (open, perhaps locked for writing), or by opening
    // the image to read, through the raw disk `disks` gives of it (see
    // RawDisks::acquire, which may refuse it). diskNotReady (71) when the
    // image is gone, pathNotFound (76) when it is not a regular file or holds
    // no FAT volume where the setting says.
    ImageVolume(const ImageSetting& setting, const FatTools& tools, const RawDisks& disks, UniqueFd image = UniqueFd());

    // The entries of a directory, hidden ones included or not, without the
    // names this program could not type; pathNotFound (76) when it is missing.
    std::vector<ImageEntry> list(const std::vector<std::string>& directories, bool withHidden) const;
    // The directory listed (hidden entries included) and the leaf found in it.
    ImageLookup lookUp(std::vector<std::string> directories, std::string leaf) const;
    // An entry's attributes; nullopt when the tools cannot tell them.
    std::optional<ImageAttributes> attributesOf(const std::string& toolName) const;
    ImageFileKey keyOf(const std::vector<std::string>& directories, const std::string& leaf) const;
    // A tool run on this volume (see FatTools::run).
    ToolRun run(Tool tool, const std::vector<std::string>& arguments, int output = -1, int hostFile = -1,
                NewNames names = NewNames::shortOnly) const;

    int image() const noexcept { return image_.get(); }
    // Where the volume begins in the image, in bytes.
    std::uint64_t offset() const noexcept { return tool_.offset; }

private:
    const FatTools& tools_;
    RawDisk disk_;  // before image_: the raw disk stays there while image_ is open on it
    UniqueFd image_;
    struct stat status_ {};
    ToolVolume tool_;
};

}  // namespace kalventor::dos::image
