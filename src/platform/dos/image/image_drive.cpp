#include "platform/dos/image/image_drive.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos/host_errors.h"
#include "platform/dos/image/save_journal.h"
#include "platform/dos/image/short_names.h"
#include "platform/dos_error.h"

namespace kalventor::dos::image {

namespace {

[[noreturn]] void fail(ErrorCode code) { throw DosError(code); }

std::vector<std::string> checkedDirectories(const DosPath& path) {
    std::vector<std::string> directories;
    for (const auto& directory : path.directories) directories.push_back(shortName(directory));
    return directories;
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

UniqueFd memoryFile(const HostCalls& calls) {
    UniqueFd file(calls.memfd_create("kalventor-image-file", MFD_CLOEXEC));
    if (!file) throwHostError(errno, HostOperation::openingToRead);
    return file;
}

}  // namespace

ImageDrive::ImageDrive(ImageSetting setting, const std::string& searchPath, const HostCalls& calls,
                       InterruptedSaves saves)
    : setting_(std::move(setting)), tools_(searchPath, calls), disks_(searchPath), saves_(saves) {}

struct ImageDrive::Found {
    ImageVolume volume;
    ImageLookup name;
};

ImageDrive::Found ImageDrive::lookUp(const DosPath& path) const {
    auto directories = checkedDirectories(path);
    std::string leaf = path.leaf.empty() ? std::string() : shortName(path.leaf);
    ImageVolume volume = openVolume();
    ImageLookup name = volume.lookUp(std::move(directories), std::move(leaf));
    return {std::move(volume), std::move(name)};
}

ImageDrive::Found ImageDrive::settledLookUp(const DosPath& path) const {
    Found found = lookUp(path);
    if (saves_ == InterruptedSaves::leftAlone || !holdsJournal(found.name.entries)) return found;
    try {
        // Only an image this process may write now: one in use is only read.
        const ImageVolume writable = openVolume(requireWritable(setting_, tools_.calls()));
        ImageLookup name = writable.lookUp(found.name.directories, found.name.leaf);
        settleInterruptedSaves(writable, name);
    } catch (const DosError&) {
        // Read as it is: a damaged volume or a busy image stays as found.
        return found;
    }
    return lookUp(path);
}

void ImageDrive::requireSound(const ImageVolume& volume, const WriteReach& reach) const {
    if (!fatDamage(volume, tools_.calls(), reach)) return;
    *damaged_ = true;
    fail(ErrorCode::pathFileAccessError);
}

void ImageDrive::settleInterruptedSaves(const ImageVolume& volume, ImageLookup& name) const {
    const auto saves = recordedSaves(volume, name.directories, name.entries);
    if (saves.empty()) return;
    for (const auto& save : saves) {
        requireSound(volume, {name.directories, presentNames(save, name.entries), 0});
        settleSave(volume, name.directories, save);
    }
    name = volume.lookUp(name.directories, name.leaf);
}

std::string ImageDrive::notice() const {
    if (!*damaged_) return {};
    return "the FAT of " + imageSettingText(setting_) + " is damaged; run fsck.fat on it";
}

UniqueFd ImageDrive::openToRead(const DosPath& path, ImageFileKey& key, struct stat& status) const {
    const Found found = settledLookUp(path);
    const ImageLookup& name = found.name;
    if (!name.entry) fail(ErrorCode::fileNotFound);
    if (name.entry->directory) fail(ErrorCode::pathFileAccessError);
    // The copy is held in memory: a file larger than any text this program
    // edits or backs up is refused rather than filling it.
    if (name.entry->size > largestFileRead) fail(ErrorCode::outOfMemory);
    const std::string toolName = toolPath(name.directories, name.leaf);
    const HostCalls& calls = tools_.calls();
    UniqueFd text = memoryFile(calls);
    // Copied with its date, which COPY keeps.
    const ToolRun run = found.volume.run(Tool::mcopy, {"-o", "-m", toolName, FatTools::hostFileName}, -1, text.get());
    if (!run.succeeded()) fail(ErrorCode::deviceIoError);
    if (calls.lseek(text.get(), 0, SEEK_SET) != 0 || calls.fstat(text.get(), &status) != 0)
        throwHostError(errno, HostOperation::reading);
    // FAT has no modes; a copy made from it is an ordinary file (DOS's COPY
    // does not carry the read-only attribute either).
    status.st_mode = S_IFREG | 0666;
    key = found.volume.keyOf(name.directories, name.leaf);
    return text;
}

ImageFileWriter ImageDrive::startReplacing(const DosPath& path) const {
    const Found found = settledLookUp(path);
    const ImageLookup& name = found.name;
    std::optional<ImageFileKey> target;
    if (name.entry) {
        if (name.entry->directory) fail(ErrorCode::pathFileAccessError);
        const auto attributes = found.volume.attributesOf(toolPath(name.directories, name.leaf));
        if (!attributes) fail(ErrorCode::deviceIoError);
        if (attributes->readOnly) fail(ErrorCode::pathFileAccessError);
        target = found.volume.keyOf(name.directories, name.leaf);
    }
    // Refused now rather than after the user's text has been written out.
    requireWritable(setting_, tools_.calls());
    return ImageFileWriter(*this, name.directories, name.leaf, target);
}

void ImageDrive::deleteMatching(const DosPath& path, const std::optional<ImageFileKey>& openFile) const {
    const auto directories = checkedDirectories(path);
    const bool pattern = hasWildcards(path.leaf);
    const std::string leaf = pattern ? checkedPattern(path.leaf) : shortName(path.leaf);
    std::vector<std::string> matches;
    {
        // The names found, the volume they were found on let go of before
        // the image is opened to write: a served image's reading helpers
        // would otherwise hold the files of its bytes against the writing.
        const Found found = settledLookUp({path.drive, path.directories, ""});
        for (const auto& entry : pattern ? found.volume.list(directories, false) : found.name.entries)
            if (!entry.directory && (pattern ? matchesDosPattern(leaf, entry.name) : entry.name == leaf))
                matches.push_back(entry.name);
    }
    if (matches.empty()) fail(ErrorCode::fileNotFound);
    // The lock lives as long as this volume's image. A file that holds the
    // image's bytes found in use is refused as the image itself would be.
    const ImageVolume writable = [&] {
        try {
            return openVolume(requireWritable(setting_, tools_.calls(), {.readOnly = ErrorCode::pathFileAccessError,
                                                                         .inUse = ErrorCode::pathFileAccessError}));
        } catch (const DosError& error) {
            if (error.code() == ErrorCode::permissionDenied) fail(ErrorCode::pathFileAccessError);
            throw;
        }
    }();
    requireSound(writable, {directories, matches, 0});
    std::optional<ErrorCode> failure;
    for (const auto& match : matches) {
        const std::string toolName = toolPath(directories, match);
        std::optional<ErrorCode> refused;
        const auto attributes = writable.attributesOf(toolName);
        if (openFile && writable.keyOf(directories, match) == *openFile)
            refused = ErrorCode::fileAlreadyOpen;
        else if (!attributes || attributes->readOnly)
            refused = ErrorCode::pathFileAccessError;
        else if (!writable.run(Tool::mdel, {toolName}).succeeded())
            refused = ErrorCode::pathFileAccessError;
        if (refused && !failure) failure = refused;
    }
    if (failure) fail(*failure);
}

std::optional<ImageFileKey> ImageDrive::existingFile(const DosPath& path) const {
    const Found found = lookUp(path);
    if (!found.name.entry || found.name.entry->directory) return std::nullopt;
    return found.volume.keyOf(found.name.directories, found.name.leaf);
}

bool ImageDrive::isDirectory(const DosPath& path) const {
    const Found found = lookUp(path);
    return found.name.leaf.empty() || (found.name.entry && found.name.entry->directory);
}

}  // namespace kalventor::dos::image
