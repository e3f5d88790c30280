/*
 * Sends each DOS file operation to a disk image or to the host directories, chosen by the drive
 * letter. The name is parsed first, with the kind the operation needs, so a malformed one throws
 * before either side is asked. imageOf then looks for an image, and any other letter, mapped or
 * not, goes to directories_. Images receive the parsed path, directories the name as it was given.
 * File keys and replacements are variants over the two kinds of drive, so callers need not know
 * which one they have.
 */
#include "platform/dos/drive_router.h"

#include "platform/dos/dos_name.h"

namespace kalventor::dos {

void FileReplacement::write(std::string_view bytes) {
    // The generic lambda is compiled for both writer types, so each must offer the same call; a
    // third type in the variant would need it as well.
    std::visit([&](auto& writer) { writer.write(bytes); }, writer_);
}

void FileReplacement::setTimes(const struct timespec& accessed, const struct timespec& modified) {
    std::visit([&](auto& writer) { writer.setTimes(accessed, modified); }, writer_);
}

void FileReplacement::commit() {
    std::visit([](auto& writer) { writer.commit(); }, writer_);
}

std::optional<FileKey> FileReplacement::target() const {
    // The return type is spelled out because the two returns have different types, which a lambda
    // cannot deduce.
    return std::visit([](const auto& writer) -> std::optional<FileKey> {
        if (const auto& target = writer.target()) return FileKey(*target);
        return std::nullopt;
    }, writer_);
}

std::string FileReplacement::leftBehind() const {
    return std::visit([](const auto& writer) { return writer.leftBehind(); }, writer_);
}

std::string FileReplacement::oldTextCopy() const {
    if (const auto* host = std::get_if<AtomicFileWriter>(&writer_)) return host->oldTextCopy();
    return {};
}

// directories_ is given only the directory drives and knows nothing of the images, which is why
// each operation asks imageOf first.
DriveRouter::DriveRouter(const DosSettings& settings, const HostCalls& calls, image::InterruptedSaves saves)
    : directories_(settings.drives, settings.stateDirectory, calls) {
    for (const auto& [letter, image] : settings.images)
        images_.emplace(letter, image::ImageDrive(image, settings.searchPath, calls, saves));
}

std::vector<std::string> DriveRouter::notices() const {
    std::vector<std::string> lines;
    // The map is sorted by letter, so the lines come in drive order.
    for (const auto& [letter, image] : images_)
        if (auto notice = image.notice(); !notice.empty()) lines.push_back(std::move(notice));
    return lines;
}

const image::ImageDrive* DriveRouter::imageOf(const DosPath& path) const {
    // The pointer leads into images_, which only the constructor fills, so it holds as long as the
    // router stays in place. Null means only that the drive is no image; the letter may be
    // unmapped.
    const auto found = images_.find(path.drive);
    return found == images_.end() ? nullptr : &found->second;
}

bool DriveRouter::onDiskImage(std::string_view name) const {
    // This kind also accepts a bare "D:" or a directory. A name that does not parse throws instead
    // of giving false.
    return imageOf(parseDosName(name, NameKind::fileOrDirectory)) != nullptr;
}

OpenedFile DriveRouter::openToRead(std::string_view name) const {
    const DosPath path = parseDosName(name, NameKind::file);
    OpenedFile opened;
    if (const auto* image = imageOf(path)) {
        image::ImageFileKey key;
        opened.file = image->openToRead(path, key, opened.status);
        opened.key = std::move(key);
    } else {
        opened.file = directories_.openToRead(name, opened.status);
        // The identity is made from the status passed to openToRead, so the file must be opened
        // first.
        opened.key = identityOf(opened.status);
    }
    return opened;
}

FileReplacement DriveRouter::startReplacing(std::string_view name, const WriteRules& rules) const {
    const DosPath path = parseDosName(name, NameKind::file);
    if (const auto* image = imageOf(path)) return FileReplacement(image->startReplacing(path));
    return FileReplacement(directories_.startReplacing(name, rules));
}

void DriveRouter::deleteMatching(std::string_view name, const std::optional<FileKey>& openFile) const {
    const DosPath path = parseDosName(name, NameKind::pattern);
    if (const auto* image = imageOf(path)) {
        // A key of the other kind is passed on as none: a file open on a host directory cannot be
        // among those deleted from an image. The optional is tested first because an empty one
        // must not be dereferenced.
        const auto* key = openFile ? std::get_if<image::ImageFileKey>(&*openFile) : nullptr;
        image->deleteMatching(path, key ? std::optional(*key) : std::nullopt);
        return;
    }
    const auto* identity = openFile ? std::get_if<FileIdentity>(&*openFile) : nullptr;
    directories_.deleteMatching(name, identity ? std::optional(*identity) : std::nullopt);
}

// Keys from the two kinds of drive never compare equal, since a variant compares which alternative
// it holds before the value.
std::optional<FileKey> DriveRouter::existingFile(std::string_view name) const {
    const DosPath path = parseDosName(name, NameKind::file);
    if (const auto* image = imageOf(path)) {
        if (auto key = image->existingFile(path)) return FileKey(std::move(*key));
        return std::nullopt;
    }
    if (auto identity = directories_.existingFile(name)) return FileKey(*identity);
    return std::nullopt;
}

std::optional<struct stat> DriveRouter::hostStatusOf(std::string_view name) const {
    if (imageOf(parseDosName(name, NameKind::file))) return std::nullopt;
    return directories_.statusOf(name);
}

bool DriveRouter::isDirectory(std::string_view name) const {
    const DosPath path = parseDosName(name, NameKind::fileOrDirectory);
    if (const auto* image = imageOf(path)) return image->isDirectory(path);
    return directories_.isDirectory(name);
}

std::string DriveRouter::hostPathOf(std::string_view name) const {
    const DosPath path = parseDosName(name, NameKind::file);
    // The result names the image in the form environmentWithDrives writes, not the file within it,
    // so it is text to show and not a path to open.
    if (const auto* image = imageOf(path)) return "inside " + image::imageSettingText(image->setting());
    return directories_.hostPathOf(name).string();
}

}  // namespace kalventor::dos
