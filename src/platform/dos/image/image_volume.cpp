/*
 * Opens the FAT volume inside a disk image and answers questions about it by running the FAT tools
 * and parsing what they print. The constructor settles what the later calls rely on: the
 * descriptor of the raw disk, the volume's offset in it and the status of the image file. The
 * queries then go through run, which hands that descriptor and offset to the tool. No listing is
 * kept between calls, so what one tool run changes is seen by the next list.
 */
#include "platform/dos/image/image_volume.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos/host_errors.h"
#include "platform/dos/image/fat_volume.h"
#include "platform/dos/image/image_access.h"
#include "platform/dos/image/short_names.h"

namespace kalventor::dos::image {

namespace {

std::string joined(const std::vector<std::string>& directories, const std::string& leaf) {
    std::string path;
    for (const auto& directory : directories) path += directory + "/";
    return path + leaf;
}

}  // namespace

UniqueFd requireWritable(const ImageSetting& setting, const HostCalls& calls, WriteRefusalCodes codes) {
    WriteAccess access = openForWriting(setting.image, calls);
    if (access.refusal == WriteRefusal::inUse) throw DosError(codes.inUse);
    if (access.refusal == WriteRefusal::readOnly) throw DosError(codes.readOnly);
    return std::move(access.image);
}

ImageVolume::ImageVolume(const ImageSetting& setting, const FatTools& tools, const RawDisks& disks, UniqueFd image)
    : tools_(tools), image_(std::move(image)) {
    const HostCalls& calls = tools.calls();
    if (!image_) {
        // Without O_NONBLOCK, opening a FIFO to read would wait for a writer; with it the open
        // returns and the S_ISREG test below refuses the file.
        image_.reset(calls.open(setting.image.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0));
        if (!image_) throwHostError(errno, HostOperation::openingDrive);
    }
    // Taken before acquire, while the descriptor is still the image file's: the one acquire
    // returns may belong to a served file, and keyOf needs the device and inode of the image.
    if (calls.fstat(image_.get(), &status_) != 0) throwHostError(errno, HostOperation::openingDrive);
    if (!S_ISREG(status_.st_mode)) throw DosError(ErrorCode::pathNotFound);
    disk_ = disks.acquire(setting.image, std::move(image_), status_);
    // This leaves disk_.file empty, which is why holdsVolumeAt below is handed the descriptor.
    image_ = std::move(disk_.file);
    const auto offset = fatVolumeOffset(image_.get(), setting.partition, calls);
    if (!offset || !disk_.holdsVolumeAt(image_.get(), *offset)) throw DosError(ErrorCode::pathNotFound);
    tool_ = {image_.get(), *offset};
}

std::vector<ImageEntry> ImageVolume::list(const std::vector<std::string>& directories, bool withHidden) const {
    std::vector<std::string> arguments{"-f"};
    if (withHidden) arguments.push_back("-a");
    arguments.push_back(toolPath(directories, ""));
    const ToolRun listing = run(Tool::mdir, arguments);
    if (!listing.succeeded())
        throw DosError(listing.messages.find("not found") != std::string::npos ? ErrorCode::pathNotFound
                                                                               : ErrorCode::deviceIoError);
    // Only names this program could have typed: an image made elsewhere may
    // hold short names with * or ?, which the tools would take as patterns.
    auto entries = parseDirectoryListing(listing.output);
    // A name stays only when shortName returns it unchanged; one it would alter and one it throws
    // on are both dropped.
    std::erase_if(entries, [](const ImageEntry& entry) {
        try {
            return shortName(entry.name) != entry.name;
        } catch (const DosError&) {
            return true;
        }
    });
    return entries;
}

ImageLookup ImageVolume::lookUp(std::vector<std::string> directories, std::string leaf) const {
    ImageLookup lookup{std::move(directories), std::move(leaf), {}, {}};
    lookup.entries = list(lookup.directories, true);
    const auto found = std::find_if(lookup.entries.begin(), lookup.entries.end(),
                                    [&](const ImageEntry& e) { return e.name == lookup.leaf; });
    if (!lookup.leaf.empty() && found != lookup.entries.end()) lookup.entry = *found;
    return lookup;
}

std::optional<ImageAttributes> ImageVolume::attributesOf(const std::string& toolName) const {
    const ToolRun attributes = run(Tool::mattrib, {toolName});
    if (!attributes.succeeded()) return std::nullopt;
    return parseAttributes(attributes.output);
}

ImageFileKey ImageVolume::keyOf(const std::vector<std::string>& directories, const std::string& leaf) const {
    // The device and inode make two paths to one image, such as hard links, give equal keys; the
    // offset tells apart the volumes within it.
    return {status_.st_dev, status_.st_ino, tool_.offset, joined(directories, leaf)};
}

ToolRun ImageVolume::run(Tool tool, const std::vector<std::string>& arguments, int output, int hostFile,
                         NewNames names) const {
    return tools_.run(tool, tool_, arguments, output, hostFile, names);
}

}  // namespace kalventor::dos::image
