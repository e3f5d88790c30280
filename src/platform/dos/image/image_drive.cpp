#include "platform/dos/image/image_drive.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos/host_errors.h"
#include "platform/dos/image/fat_volume.h"
#include "platform/dos/image/image_access.h"
#include "platform/dos/image/short_names.h"
#include "platform/dos_error.h"

namespace kalventor::dos::image {

namespace {

[[noreturn]] void fail(ErrorCode code) { throw DosError(code); }

bool mentions(const ToolRun& run, std::string_view text) { return run.messages.find(text) != std::string::npos; }

struct CheckedName {
    std::vector<std::string> directories;
    std::string leaf;
};

CheckedName checked(const DosPath& path) {
    CheckedName name;
    for (const auto& directory : path.directories) name.directories.push_back(shortName(directory));
    if (!path.leaf.empty()) name.leaf = shortName(path.leaf);
    return name;
}

// A pattern's parts must fit 8.3 as a name does, * and ? counting as one
// character each.
std::string checkedPattern(std::string_view pattern) {
    std::string probe(pattern);
    std::replace_if(probe.begin(), probe.end(), [](char ch) { return ch == '*' || ch == '?'; }, 'X');
    shortName(probe);
    std::string result = upperCased(pattern);
    if (result.ends_with('.')) result.pop_back();
    return result;
}

const ImageEntry* find(const std::vector<ImageEntry>& entries, std::string_view name) {
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const ImageEntry& e) { return e.name == name; });
    return found == entries.end() ? nullptr : &*found;
}

std::string joined(const std::vector<std::string>& directories, const std::string& leaf) {
    std::string path;
    for (const auto& directory : directories) path += directory + "/";
    return path + leaf;
}

UniqueFd memoryFile() {
    UniqueFd file(::memfd_create("kalventor-image-file", MFD_CLOEXEC));
    if (!file) throwHostError(errno, HostOperation::openingToRead);
    return file;
}

}  // namespace

ImageDrive::ImageDrive(ImageSetting setting, const std::string& searchPath, ImageFaultHook faults)
    : setting_(std::move(setting)), tools_(searchPath), disks_(searchPath), faults_(std::move(faults)) {}

ImageDrive::Volume ImageDrive::openVolume(UniqueFd image) const {
    Volume volume;
    volume.image = std::move(image);
    if (!volume.image) {
        volume.image.reset(::open(setting_.image.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (!volume.image) throwHostError(errno, HostOperation::openingDrive);
    }
    if (::fstat(volume.image.get(), &volume.status) != 0) throwHostError(errno, HostOperation::openingDrive);
    if (!S_ISREG(volume.status.st_mode)) fail(ErrorCode::pathNotFound);
    volume.disk = disks_.acquire(setting_.image, std::move(volume.image), volume.status);
    volume.image = std::move(volume.disk.file);
    const auto offset = fatVolumeOffset(volume.image.get(), setting_.partition);
    if (!offset || !volume.disk.holdsVolumeAt(volume.image.get(), *offset)) fail(ErrorCode::pathNotFound);
    volume.tool = {volume.image.get(), *offset};
    return volume;
}

std::vector<ImageEntry> ImageDrive::list(const Volume& volume, const std::vector<std::string>& directories,
                                         bool withHidden) const {
    std::vector<std::string> arguments{"-f"};
    if (withHidden) arguments.push_back("-a");
    arguments.push_back(toolPath(directories, ""));
    const ToolRun run = tools_.run(Tool::mdir, volume.tool, arguments);
    if (!run.succeeded()) fail(mentions(run, "not found") ? ErrorCode::pathNotFound : ErrorCode::deviceIoError);
    // Only names this program could have typed: an image made elsewhere may
    // hold short names with * or ?, which the tools would take as patterns.
    auto entries = parseDirectoryListing(run.output);
    std::erase_if(entries, [](const ImageEntry& entry) {
        try {
            return shortName(entry.name) != entry.name;
        } catch (const DosError&) {
            return true;
        }
    });
    return entries;
}

std::optional<ImageAttributes> ImageDrive::attributesOf(const Volume& volume, const std::string& toolName) const {
    const ToolRun run = tools_.run(Tool::mattrib, volume.tool, {toolName});
    if (!run.succeeded()) return std::nullopt;
    return parseAttributes(run.output);
}

ImageFileKey ImageDrive::keyOf(const Volume& volume, const std::vector<std::string>& directories,
                               const std::string& leaf) const {
    return {volume.status.st_dev, volume.status.st_ino, volume.tool.offset, joined(directories, leaf)};
}

UniqueFd ImageDrive::openToRead(const DosPath& path, ImageFileKey& key, struct stat& status) const {
    const CheckedName name = checked(path);
    const Volume volume = openVolume();
    const auto entries = list(volume, name.directories, true);
    const ImageEntry* entry = find(entries, name.leaf);
    if (entry == nullptr) fail(ErrorCode::fileNotFound);
    if (entry->directory) fail(ErrorCode::pathFileAccessError);
    // The copy is held in memory: a file larger than any text this program
    // edits or backs up is refused rather than filling it.
    if (entry->size > largestFileRead) fail(ErrorCode::outOfMemory);
    const std::string toolName = toolPath(name.directories, name.leaf);
    UniqueFd text = memoryFile();
    // Copied with its date, which COPY keeps.
    const ToolRun run = tools_.run(Tool::mcopy, volume.tool, {"-o", "-m", toolName, FatTools::hostFileName}, -1, text.get());
    if (!run.succeeded()) fail(ErrorCode::deviceIoError);
    if (::lseek(text.get(), 0, SEEK_SET) != 0 || ::fstat(text.get(), &status) != 0)
        throwHostError(errno, HostOperation::reading);
    // FAT has no modes; a copy made from it is an ordinary file (DOS's COPY
    // does not carry the read-only attribute either).
    status.st_mode = S_IFREG | 0666;
    key = keyOf(volume, name.directories, name.leaf);
    return text;
}

ImageFileWriter ImageDrive::startReplacing(const DosPath& path) const {
    const CheckedName name = checked(path);
    const Volume volume = openVolume();
    const auto entries = list(volume, name.directories, true);
    const ImageEntry* entry = find(entries, name.leaf);
    std::optional<ImageFileKey> target;
    if (entry != nullptr) {
        if (entry->directory) fail(ErrorCode::pathFileAccessError);
        const auto attributes = attributesOf(volume, toolPath(name.directories, name.leaf));
        if (!attributes) fail(ErrorCode::deviceIoError);
        if (attributes->readOnly) fail(ErrorCode::pathFileAccessError);
        target = keyOf(volume, name.directories, name.leaf);
    }
    // Refused now rather than after the user's text has been written out.
    const WriteAccess access = openForWriting(setting_.image);
    if (access.refusal == WriteRefusal::inUse) fail(ErrorCode::permissionDenied);
    if (access.refusal == WriteRefusal::readOnly) fail(ErrorCode::pathFileAccessError);
    return ImageFileWriter(*this, name.directories, name.leaf, target);
}

void ImageDrive::deleteMatching(const DosPath& path, const std::optional<ImageFileKey>& openFile) const {
    const CheckedName directories = checked(DosPath{path.drive, path.directories, {}});
    const bool pattern = hasWildcards(path.leaf);
    const std::string leaf = pattern ? checkedPattern(path.leaf) : shortName(path.leaf);
    const Volume volume = openVolume();
    std::vector<std::string> matches;
    for (const auto& entry : list(volume, directories.directories, !pattern))
        if (!entry.directory && (pattern ? matchesDosPattern(leaf, entry.name) : entry.name == leaf))
            matches.push_back(entry.name);
    if (matches.empty()) fail(ErrorCode::fileNotFound);
    WriteAccess access = openForWriting(setting_.image);
    if (access.refusal != WriteRefusal::none) fail(ErrorCode::pathFileAccessError);
    // The lock lives as long as this volume's image.
    const Volume writable = openVolume(std::move(access.image));
    std::optional<ErrorCode> failure;
    for (const auto& match : matches) {
        const std::string toolName = toolPath(directories.directories, match);
        std::optional<ErrorCode> refused;
        const auto attributes = attributesOf(writable, toolName);
        if (openFile && keyOf(writable, directories.directories, match) == *openFile)
            refused = ErrorCode::fileAlreadyOpen;
        else if (!attributes || attributes->readOnly)
            refused = ErrorCode::pathFileAccessError;
        else if (!tools_.run(Tool::mdel, writable.tool, {toolName}).succeeded())
            refused = ErrorCode::pathFileAccessError;
        if (refused && !failure) failure = refused;
    }
    if (failure) fail(*failure);
}

std::optional<ImageFileKey> ImageDrive::existingFile(const DosPath& path) const {
    const CheckedName name = checked(path);
    const Volume volume = openVolume();
    const auto entries = list(volume, name.directories, true);
    const ImageEntry* entry = find(entries, name.leaf);
    if (entry == nullptr || entry->directory) return std::nullopt;
    return keyOf(volume, name.directories, name.leaf);
}

bool ImageDrive::isDirectory(const DosPath& path) const {
    const CheckedName name = checked(path);
    const Volume volume = openVolume();
    const auto entries = list(volume, name.directories, true);
    if (name.leaf.empty()) return true;
    const ImageEntry* entry = find(entries, name.leaf);
    return entry != nullptr && entry->directory;
}

}  // namespace kalventor::dos::image
