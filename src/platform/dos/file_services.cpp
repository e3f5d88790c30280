/*
 * Keeps at most one text file open, in either reader_ or writer_, and hands drive, printer and
 * command work to the objects that do it. Opening empties both slots before filling one, and
 * reading or writing with the matching slot empty throws error 52. Written lines go into a
 * replacement that takes effect only when close() commits it; dropping writer_ in any other way
 * abandons it. The noexcept queries touch neither slot and turn failures into false, an empty
 * string or nullopt.
 */
#include "platform/dos/file_services.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/dos/command_runner.h"
#include "platform/dos/host_errors.h"
#include "platform/dos/image/image_notices.h"
#include "platform/dos/line_reader.h"
#include "platform/dos/private_home_file.h"
#include "platform/dos/unique_fd.h"
#include "platform/dos_error.h"

namespace kalventor {

namespace {

// A host file as the line reader's source.
class FileSource : public dos::ByteSource {
public:
    FileSource(const dos::HostCalls& calls, dos::UniqueFd file) : calls_(calls), file_(std::move(file)) {}
    // Returns 0 at the end of the file. A read interrupted by a signal is tried again; any other
    // failure leaves as a DosError through the line reader, and the methods below catch it to
    // close the file.
    std::size_t read(char* buffer, std::size_t size) override {
        for (;;) {
            const ssize_t got = calls_.read(file_.get(), buffer, size);
            if (got >= 0) return static_cast<std::size_t>(got);
            if (errno != EINTR) dos::throwHostError(errno, dos::HostOperation::reading);
        }
    }

private:
    const dos::HostCalls& calls_;
    dos::UniqueFd file_;
};

// The alternative held by the key tells an image file from a host file. Two image files of equal
// size and time give equal stamps, so a stamp shows change in one name's file, not which file it
// is.
FileStamp stampOf(const dos::OpenedFile& opened) {
    const bool onImage = std::holds_alternative<dos::image::ImageFileKey>(opened.key);
    const struct stat& status = opened.status;
    return {onImage ? 0 : status.st_dev, onImage ? 0 : status.st_ino, status.st_size, status.st_mtim.tv_sec,
            status.st_mtim.tv_nsec};
}

// Up to `size` bytes of an open file, fewer only at its end; nullopt when
// it cannot be read.
std::optional<std::size_t> readUpTo(const dos::HostCalls& calls, const dos::UniqueFd& file, char* buffer,
                                    std::size_t size) {
    std::size_t got = 0;
    // One read may give less than was asked for. With 65536 wanted and 40000 received, the next
    // round asks for 25536 bytes at offset 40000; only a read of 0 means the end.
    while (got < size) {
        const ssize_t now = calls.read(file.get(), buffer + got, size - got);
        if (now < 0 && errno == EINTR) continue;
        if (now < 0) return std::nullopt;
        if (now == 0) break;
        got += static_cast<std::size_t>(now);
    }
    return got;
}

[[noreturn]] void badFileNumber() { throw DosError(ErrorCode::badFileNameOrNumber); }

}  // namespace

struct FileServices::OpenReader {
    // The reader is built from source, so source must stay declared before it: members are
    // initialised in declaration order, whatever the order written here.
    OpenReader(const dos::HostCalls& calls, dos::OpenedFile opened)
        : source(calls, std::move(opened.file)), reader(source), identity(std::move(opened.key)) {}
    FileSource source;
    dos::LineReader reader;
    dos::FileKey identity;
};

// The drives and the printer take settings_, not the parameter, which has already been moved from;
// settings_ must therefore stay declared first. The printer's callback holds this, so the object
// has to stay at one address.
FileServices::FileServices(DosSettings settings, CommandOutput& commandOutput, const dos::HostCalls& hostCalls)
    : settings_(std::move(settings)),
      commandOutput_(commandOutput),
      hostCalls_(hostCalls),
      drives_(settings_, hostCalls, dos::image::InterruptedSaves::settled),
      printer_(settings_.printer, settings_.searchPath, {.checkForEnd = [this] { commandOutput_.checkForEnd(); }}),
      readLimit_(dos::LineReader::noLimit) {}

// Defined here because destroying the unique_ptr needs OpenReader complete, and the header only
// declares it.
FileServices::~FileServices() = default;

std::optional<dos::FileKey> FileServices::openFile() const {
    if (reader_) return reader_->identity;
    if (writer_) return writer_->target();
    return std::nullopt;
}

void FileServices::openForReading(std::string_view name) {
    reader_.reset();
    readLimitReached_ = false;
    writer_.reset();
    // Cleared before the open, so that a failed open does not leave the previous file's stamp
    // behind.
    lastReadStamp_.reset();
    dos::OpenedFile opened = drives_.openToRead(name);
    // Must come before the next line, which moves opened away.
    lastReadStamp_ = stampOf(opened);
    reader_ = std::make_unique<OpenReader>(hostCalls_, std::move(opened));
    // The limit outlives each reader, so one set earlier, even with no file open, holds for this
    // file too.
    reader_->reader.setByteLimit(readLimit_);
}

void FileServices::openForWriting(std::string_view name) {
    reader_.reset();
    // startReplacing runs before emplace would destroy the old writer. Without this reset the old
    // replacement would still exist during the call, and would stay open if the call threw.
    writer_.reset();
    writer_.emplace(drives_.startReplacing(name));
    writingName_ = name;
}

void FileServices::openForWriting(std::string_view name, std::string_view like) {
    reader_.reset();
    writer_.reset();
    dos::WriteRules rules;
    rules.newFileMode = 0600;
    rules.exactMode = true;
    std::optional<struct stat> status;
    try {
        if (!like.empty()) status = drives_.hostStatusOf(like);
    } catch (const DosError&) {
        // A name that leads nowhere: no file to be like.
    }
    if (status) {
        // Only the nine permission bits are taken over: 04755 becomes 0755, without set-user-ID.
        // With no status the 0600 set above stands.
        rules.newFileMode = status->st_mode & 0777;
        rules.group = status->st_gid;
    }
    writer_.emplace(drives_.startReplacing(name, rules));
    writingName_ = name;
}

std::string FileServices::readLine() {
    if (!reader_) badFileNumber();
    try {
        return reader_->reader.readLine();
    } catch (const DosError& error) {
        // Reading past the end keeps the reader, so the questions about NULs and the bytes after
        // the end mark can still be asked. Any other error closes the file.
        if (error.code() != ErrorCode::inputPastEndOfFile) reader_.reset();
        throw;
    }
}

void FileServices::setReadLimit(std::size_t bytes) noexcept {
    readLimit_ = bytes;
    if (reader_) reader_->reader.setByteLimit(bytes);
}

bool FileServices::readLimitReached() const noexcept {
    // An open reader answers for itself; afterwards the value that close() saved is used.
    return reader_ ? reader_->reader.stoppedAtByteLimit() : readLimitReached_;
}

bool FileServices::atEndOfFile() {
    if (!reader_) badFileNumber();
    try {
        return reader_->reader.atEnd();
    } catch (const DosError&) {
        reader_.reset();
        throw;
    }
}

bool FileServices::nulBeforeEndOfFile() const {
    if (!reader_) badFileNumber();
    return reader_->reader.sawNulBeforeEnd();
}

std::size_t FileServices::bytesAfterEndMark(std::size_t atMost) {
    if (!reader_) badFileNumber();
    try {
        return reader_->reader.bytesAfterEndMark(atMost);
    } catch (const DosError&) {
        reader_.reset();
        throw;
    }
}

void FileServices::writeLine(std::string_view text) {
    if (!writer_) badFileNumber();
    try {
        // Text and line ending are separate writes, and a failure of either drops the writer, so a
        // half-written line never reaches close().
        writer_->write(text);
        writer_->write("\r\n");
    } catch (const DosError&) {
        writer_.reset();
        throw;
    }
}

void FileServices::close() {
    // Has to be asked while the reader still exists, since the next line destroys it.
    if (reader_) readLimitReached_ = reader_->reader.stoppedAtByteLimit();
    reader_.reset();
    if (!writer_) return;
    // Whatever commit() does, nothing is open afterwards.
    std::optional<dos::FileReplacement> writer = std::move(writer_);
    // A moved-from optional still holds a value, so without this reset the writer would go on
    // counting as open.
    writer_.reset();
    leftBehind_.clear();
    try {
        writer->commit();
    } catch (const DosError&) {
        // The local writer is still alive here and can name its copy. The notice waits in notices_
        // until takeNotices(), while the error itself goes on to the caller.
        if (const std::string copy = writer->oldTextCopy(); !copy.empty())
            notices_.push_back("kalventor: writing " + hostPathOf(writingName_) + " failed part way; its old text is in " + copy);
        throw;
    }
    leftBehind_ = writer->leftBehind();
}

std::vector<std::string> FileServices::takeNotices() {
    std::vector<std::string> lines = std::exchange(notices_, {});
    for (auto& notice : drives_.notices()) lines.push_back(std::move(notice));
    for (auto& note : dos::image::takeNotesForUser()) lines.push_back(std::move(note));
    return lines;
}

void FileServices::abandonOpenFile() noexcept {
    reader_.reset();
    writer_.reset();
    // The failure that brought us here is the one being reported.
    printer_.abandonJob();
}

// The open file is passed as a key, not a name, so it can be recognised under another spelling.
void FileServices::deleteFile(std::string_view name) { drives_.deleteMatching(name, openFile()); }

void FileServices::printLine(std::string_view text) { printer_.printLine(text); }

void FileServices::finishPrintJob() { printer_.finishJob(); }

bool FileServices::fileExists(std::string_view name) const noexcept {
    try {
        return drives_.existingFile(name).has_value();
    } catch (const DosError&) {
        return false;
    }
}

bool FileServices::sameFile(std::string_view name, std::string_view other) const noexcept {
    try {
        const std::optional<dos::FileKey> file = drives_.existingFile(name);
        // Two missing files both give nullopt, which compare equal; testing the first result keeps
        // them from counting as the same file.
        return file && file == drives_.existingFile(other);
    } catch (...) {
        return false;
    }
}

bool FileServices::isDirectory(std::string_view name) const noexcept {
    try {
        return drives_.isDirectory(name);
    } catch (...) {
        return false;
    }
}

std::optional<FileStamp> FileServices::fileStamp(std::string_view name) const noexcept {
    try {
        // Opens the file just for the stamp; the temporary is gone when the statement ends. A file
        // that exists but cannot be opened for reading therefore gives nullopt.
        return stampOf(drives_.openToRead(name));
    } catch (...) {
        return std::nullopt;
    }
}

bool FileServices::sameBytes(std::string_view first, std::string_view second) const noexcept {
    try {
        const dos::OpenedFile a = drives_.openToRead(first);
        const dos::OpenedFile b = drives_.openToRead(second);
        // Block by block, so that no file is ever held whole.
        std::vector<char> blockA(64 * 1024), blockB(64 * 1024);
        for (;;) {
            const auto gotA = readUpTo(hostCalls_, a.file, blockA.data(), blockA.size());
            const auto gotB = readUpTo(hostCalls_, b.file, blockB.data(), blockB.size());
            // The order matters: failed reads are ruled out before the counts are used, and equal
            // counts before the bytes are compared.
            if (!gotA || !gotB || *gotA != *gotB || !std::equal(blockA.begin(), blockA.begin() + *gotA, blockB.begin()))
                return false;
            // Both counts are equal here, so one short block means both files have ended. Two
            // equal files of exactly 65536 bytes need a second round, which reads 0 from each and
            // returns true.
            if (*gotA < blockA.size()) return true;
        }
    } catch (...) {
        return false;
    }
}

std::string FileServices::hostPathOf(std::string_view name) const noexcept {
    try {
        return drives_.hostPathOf(name);
    } catch (...) {
        return {};
    }
}

bool FileServices::onDiskImage(std::string_view name) const noexcept {
    try {
        return drives_.onDiskImage(name);
    } catch (...) {
        return false;
    }
}

std::string FileServices::writePrivateFileInHome(std::string_view fileName, const std::vector<std::string>& lines) const {
    return dos::writePrivateFileInHome(settings_.homeDirectory, fileName, lines, hostCalls_).string();
}

int FileServices::runCommand(std::string_view line) { return dos::runCommandLine(settings_, commandOutput_, line); }

}  // namespace kalventor
