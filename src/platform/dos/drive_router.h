#pragma once

#include <sys/stat.h>

#include <map>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/dos/atomic_writer.h"
#include "platform/dos/directory_drive.h"
#include "platform/dos/dos_settings.h"
#include "platform/dos/image/image_drive.h"
#include "platform/dos/unique_fd.h"

namespace kalventor::dos {

// One file, on whichever kind of drive: for telling whether two names mean
// the same file.
using FileKey = std::variant<FileIdentity, image::ImageFileKey>;

// A file open to read: its bytes from the start, its status (times, mode),
// and which file it is.
struct OpenedFile {
    UniqueFd file;
    struct stat status {};
    FileKey key;
};

// The replacement of one file on either kind of drive; see AtomicFileWriter
// and image::ImageFileWriter for how each keeps the old text until the new
// one is whole.
class FileReplacement {
public:
    explicit FileReplacement(AtomicFileWriter writer) : writer_(std::move(writer)) {}
    explicit FileReplacement(image::ImageFileWriter writer) : writer_(std::move(writer)) {}

    void write(std::string_view bytes);
    void setTimes(const struct timespec& accessed, const struct timespec& modified);
    void commit();
    std::optional<FileKey> target() const;
    // After a commit: a temporary name of the new or the old text that could
    // not be removed, as a path from the top of its drive; empty when none.
    std::string leftBehind() const;
    // After a write in place that failed part way: the host path of the
    // private copy of the old text; empty otherwise.
    std::string oldTextCopy() const;

private:
    std::variant<AtomicFileWriter, image::ImageFileWriter> writer_;
};

// The router over every drive: each DOS file operation sent to the drive its
// name is on, host directories to DirectoryDrive, disk images to
// image::ImageDrive. Failures throw DosError as those do.
class DriveRouter {
public:
    // `saves`: whether the image drives settle the saves stopped half done
    // in a directory they read (see image::InterruptedSaves).
    DriveRouter(const DosSettings& settings, const HostCalls& calls,
                image::InterruptedSaves saves = image::InterruptedSaves::leftAlone);

    OpenedFile openToRead(std::string_view name) const;
    // `rules` are for a directory drive's files; FAT files have no modes.
    FileReplacement startReplacing(std::string_view name, const WriteRules& rules = {}) const;
    void deleteMatching(std::string_view name, const std::optional<FileKey>& openFile) const;
    std::optional<FileKey> existingFile(std::string_view name) const;
    // The host status of an existing file on a directory drive; none for a
    // missing file or one on an image.
    std::optional<struct stat> hostStatusOf(std::string_view name) const;
    bool isDirectory(std::string_view name) const;
    // Where a name is on the host, for telling the user: the host file, or
    // the image it is inside.
    std::string hostPathOf(std::string_view name) const;
    // Whether a name's drive is a disk image, where names are 8.3.
    bool onDiskImage(std::string_view name) const;
    // A line for each image whose damage refused a write, for the user once
    // the terminal is theirs again.
    std::vector<std::string> notices() const;

private:
    // The image drive a name is on, if it is on one.
    const image::ImageDrive* imageOf(const DosPath& path) const;

    DirectoryDrive directories_;
    std::map<char, image::ImageDrive> images_;
};

}  // namespace kalventor::dos
