#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/dos/host_errors.h"
#include "platform/dos/image/image_drive.h"
#include "platform/dos/image/short_names.h"
#include "platform/dos_error.h"

namespace kalventor::dos::image {

namespace {

bool has(const std::vector<ImageEntry>& entries, std::string_view name) {
    return std::any_of(entries.begin(), entries.end(), [&](const ImageEntry& e) { return e.name == name; });
}

// Two free 8.3 names in the directory: one for the new text, one for the old.
std::pair<std::string, std::string> temporaryNames(const std::vector<ImageEntry>& entries) {
    const unsigned seed = static_cast<unsigned>(::getpid());
    for (unsigned attempt = 0; attempt < 0x10000; ++attempt) {
        char number[8];
        std::snprintf(number, sizeof number, "%04X", (seed + attempt) & 0xFFFF);
        std::string fresh = std::string("~KVN") + number + ".TMP";
        std::string old = std::string("~KVO") + number + ".TMP";
        if (!has(entries, fresh) && !has(entries, old)) return {std::move(fresh), std::move(old)};
    }
    throw DosError(ErrorCode::diskFull);
}

// The code for a tool that failed to write: the tools say "Disk full" when
// the clusters or the directory's slots have run out.
ErrorCode writeFailure(const ToolRun& run) {
    const bool full = run.messages.find("Disk full") != std::string::npos ||
                      run.messages.find("directory slots") != std::string::npos;
    return full ? ErrorCode::diskFull : ErrorCode::deviceIoError;
}

// Step 3 for a file that had a long name: the new text takes the long name
// and, through it, a short name of the tools' choosing: the lowest free
// number, which is the file's own short name in all but a directory where a
// lower one has been freed since. There the short name wins, since DOS, and
// this program, reach the file by it: the long name is given up.
template <typename Step>
void giveLongName(const ImageVolume& volume, const std::vector<std::string>& directories, const std::string& leaf,
                  const std::string& fresh, const std::string& longName, const Step& step) {
    const auto path = [&](const std::string& name) { return toolPath(directories, name); };
    step(Tool::mren, {"-D", "s", path(fresh), path(longName)}, -1, NewNames::longToo);
    std::vector<ImageEntry> entries;
    try {
        entries = volume.list(directories, true);
    } catch (const DosError&) {
        // The new text is the file's now, under its long name; its short name
        // is almost surely its own, and cannot be told: it stays.
        return;
    }
    const auto given = std::find_if(entries.begin(), entries.end(), [&](const ImageEntry& e) { return e.longName == longName; });
    if (given != entries.end() && given->name == leaf) return;
    step(Tool::mren, {"-D", "s", given != entries.end() ? path(given->name) : path(longName), path(leaf)},
         -1, NewNames::shortOnly);
}

}  // namespace

ImageFileWriter::ImageFileWriter(ImageDrive drive, std::vector<std::string> directories, std::string leaf,
                                 std::optional<ImageFileKey> target)
    : drive_(std::move(drive)),
      directories_(std::move(directories)),
      leaf_(std::move(leaf)),
      target_(std::move(target)),
      text_(drive_.calls().memfd_create("kalventor-image-text", MFD_CLOEXEC)) {
    if (!text_) throwHostError(errno, HostOperation::openingToWrite);
}

void ImageFileWriter::write(std::string_view bytes) {
    const HostCalls& calls = drive_.calls();
    // The text is held in memory until the commit, as a read is.
    written_ += bytes.size();
    if (written_ > largestFileRead) throw DosError(ErrorCode::outOfMemory);
    while (!bytes.empty()) {
        const ssize_t written = calls.write(text_.get(), bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) throwHostError(written < 0 ? errno : ENOSPC, HostOperation::writing);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void ImageFileWriter::setTimes(const struct timespec& accessed, const struct timespec& modified) {
    const struct timespec times[2] = {accessed, modified};
    if (drive_.calls().futimens(text_.get(), times) == 0) timesSet_ = true;
}

void ImageFileWriter::commit() {
    const HostCalls& calls = drive_.calls();
    // Held locked until every step is done.
    const ImageVolume volume = drive_.openVolume(requireWritable(drive_.setting(), calls));
    const auto path = [&](const std::string& leaf) { return toolPath(directories_, leaf); };

    const ImageLookup name = volume.lookUp(directories_, leaf_);
    const auto& entries = name.entries;
    if (name.entry && name.entry->directory) throw DosError(ErrorCode::pathFileAccessError);
    const bool replacing = name.entry.has_value();
    // Still what it was at the open: a file made or removed meanwhile, or
    // one made read-only, is left as it is.
    if (replacing != target_.has_value()) throw DosError(ErrorCode::permissionDenied);
    std::optional<ImageAttributes> kept;
    if (replacing) {
        kept = volume.attributesOf(path(leaf_));
        if (!kept || kept->readOnly) throw DosError(ErrorCode::pathFileAccessError);
    }
    // Plain names, not a structured binding: the lambdas below capture them.
    const auto temporaries = temporaryNames(entries);
    const std::string& fresh = temporaries.first;
    const std::string& old = temporaries.second;

    // Whatever is left after a failed step is settled from what the
    // directory holds: the old text back under its name, then the new
    // temporary gone once the name holds a whole text again.
    const auto putBack = [&] {
        try {
            auto now = volume.list(directories_, true);
            if (!has(now, leaf_) && has(now, old) &&
                volume.run(Tool::mren, {"-D", "s", path(old), path(leaf_)}).succeeded())
                now = volume.list(directories_, true);
            if ((has(now, leaf_) || !replacing) && has(now, fresh)) volume.run(Tool::mdel, {path(fresh)});
        } catch (const DosError&) {
            // What is there stays: the old or the new text is whole under one of the names.
        }
    };
    // A step of steps 1 to 3; a tool that fails, or cannot even be started,
    // has what it left settled before the failure is reported.
    const auto step = [&](Tool tool, const std::vector<std::string>& arguments, int input = -1,
                          NewNames names = NewNames::shortOnly) {
        ToolRun run;
        try {
            run = volume.run(tool, arguments, FatTools::noOutput, input, names);
        } catch (const DosError&) {
            putBack();
            throw;
        }
        if (!run.succeeded()) {
            putBack();
            throw DosError(writeFailure(run));
        }
    };

    // 1. The whole new text under a name of its own.
    if (calls.lseek(text_.get(), 0, SEEK_SET) != 0) throwHostError(errno, HostOperation::writing);
    std::vector<std::string> copy{"-D", "s"};
    if (timesSet_) copy.push_back("-m");
    copy.insert(copy.end(), {FatTools::hostFileName, path(fresh)});
    step(Tool::mcopy, copy, text_.get());
    if (kept && (kept->hidden || kept->system)) {
        std::vector<std::string> keep;
        if (kept->hidden) keep.push_back("+h");
        if (kept->system) keep.push_back("+s");
        keep.push_back(path(fresh));
        step(Tool::mattrib, keep);
    }
    // The new text on the disk before any name moves, as a directory drive
    // has its new file on the disk before the rename.
    if (calls.fsync(volume.image()) != 0) {
        const int error = errno;
        putBack();
        throwHostError(error, HostOperation::writing);
    }
    // 2. The old text out of the way, still whole.
    if (replacing) step(Tool::mren, {"-D", "s", path(leaf_), path(old)});
    // 3. The new text under the file's name, and its long name if it had one.
    if (replacing && !name.entry->longName.empty())
        giveLongName(volume, directories_, leaf_, fresh, name.entry->longName, step);
    else
        step(Tool::mren, {"-D", "s", path(fresh), path(leaf_)});
    // 4. The old text given up. The new text is the file now whatever this
    // step does, so its failure is not reported as a failed save: the old
    // text's name is told through leftBehind() instead.
    if (replacing) {
        bool deleted = false;
        try {
            deleted = volume.run(Tool::mdel, {path(old)}, FatTools::noOutput).succeeded();
        } catch (const DosError&) {
        }
        if (!deleted) leftBehind_ = volume.keyOf(directories_, old).path;
    }
    calls.fsync(volume.image());
}

}  // namespace kalventor::dos::image
