#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/dos/host_errors.h"
#include "platform/dos/image/image_drive.h"
#include "platform/dos/image/save_journal.h"
#include "platform/dos/image/short_names.h"
#include "platform/dos_error.h"

namespace kalventor::dos::image {

namespace {

// The code for a tool that failed to write: the tools say "Disk full" when
// the clusters or the directory's slots have run out.
ErrorCode writeFailure(const ToolRun& run) {
    const bool full = run.messages.find("Disk full") != std::string::npos ||
                      run.messages.find("directory slots") != std::string::npos;
    return full ? ErrorCode::diskFull : ErrorCode::deviceIoError;
}

void writeAll(const HostCalls& calls, int file, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = calls.write(file, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) throwHostError(written < 0 ? errno : ENOSPC, HostOperation::writing);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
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
    // The text is held in memory until the commit, as a read is.
    written_ += bytes.size();
    if (written_ > largestFileRead) throw DosError(ErrorCode::outOfMemory);
    writeAll(drive_.calls(), text_.get(), bytes);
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

    ImageLookup name = volume.lookUp(directories_, leaf_);
    drive_.settleInterruptedSaves(volume, name);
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
    const SaveNames save = freeSaveNames(name.entries, leaf_);
    const std::string journal = journalText(leaf_);
    drive_.requireSound(volume, {directories_, replacing ? std::vector{leaf_} : std::vector<std::string>{},
                                 written_ + journal.size()});

    // Whatever a failed step left is settled as a stopped save is: the old
    // text back under its name, the temporaries and the journal gone.
    const auto settle = [&] { settleSave(volume, directories_, save); };
    // A step of steps 0 to 3; a tool that fails, or cannot even be started,
    // has what it left settled before the failure is reported.
    const auto step = [&](Tool tool, const std::vector<std::string>& arguments, int input = -1,
                          NewNames names = NewNames::shortOnly) {
        ToolRun run;
        try {
            run = volume.run(tool, arguments, FatTools::noOutput, input, names);
        } catch (const DosError&) {
            settle();
            throw;
        }
        if (!run.succeeded()) {
            settle();
            throw DosError(writeFailure(run));
        }
    };
    // A host file of `bytes` for a tool to copy from, at its start.
    const auto hostText = [&](int file) {
        if (calls.lseek(file, 0, SEEK_SET) != 0) {
            const int error = errno;
            settle();
            throwHostError(error, HostOperation::writing);
        }
        return file;
    };

    // 0. The journal, so that a save stopped at any later step can be settled.
    UniqueFd record(calls.memfd_create("kalventor-image-journal", MFD_CLOEXEC));
    if (!record) throwHostError(errno, HostOperation::writing);
    writeAll(calls, record.get(), journal);
    step(Tool::mcopy, {"-D", "s", FatTools::hostFileName, path(save.journal)}, hostText(record.get()));
    // 1. The whole new text under a name of its own.
    std::vector<std::string> copy{"-D", "s"};
    if (timesSet_) copy.push_back("-m");
    copy.insert(copy.end(), {FatTools::hostFileName, path(save.fresh)});
    step(Tool::mcopy, copy, hostText(text_.get()));
    if (kept && (kept->hidden || kept->system)) {
        std::vector<std::string> keep;
        if (kept->hidden) keep.push_back("+h");
        if (kept->system) keep.push_back("+s");
        keep.push_back(path(save.fresh));
        step(Tool::mattrib, keep);
    }
    // The new text on the disk before any name moves, as a directory drive
    // has its new file on the disk before the rename.
    if (calls.fsync(volume.image()) != 0) {
        const int error = errno;
        settle();
        throwHostError(error, HostOperation::writing);
    }
    // 2. The old text out of the way, still whole.
    if (replacing) step(Tool::mren, {"-D", "s", path(leaf_), path(save.old)});
    // 3. The new text under the file's name, and its long name if it had one.
    if (replacing && !name.entry->longName.empty())
        giveLongName(volume, directories_, leaf_, save.fresh, name.entry->longName, step);
    else
        step(Tool::mren, {"-D", "s", path(save.fresh), path(leaf_)});
    // 4. The old text given up, then the journal. The new text is the file
    // now whatever this step does, so its failure is not reported as a
    // failed save: the name left is told through leftBehind() instead.
    const auto removed = [&](const std::string& leaf) {
        try {
            return volume.run(Tool::mdel, {path(leaf)}, FatTools::noOutput).succeeded();
        } catch (const DosError&) {
            return false;
        }
    };
    const bool oldLeft = replacing && !removed(save.old);
    const bool journalLeft = !removed(save.journal);
    if (oldLeft || journalLeft) leftBehind_ = volume.keyOf(directories_, oldLeft ? save.old : save.journal).path;
    calls.fsync(volume.image());
}

}  // namespace kalventor::dos::image
