#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/command_output.h"
#include "platform/dos/drive_router.h"
#include "platform/dos/dos_settings.h"
#include "platform/dos/printer.h"

namespace kalventor {

// What a file was at one moment, to tell later whether another program has
// changed or replaced it: on a host drive its device, inode, size and
// modification time; on a disk image, whose files have no inode, its size
// and time (device and inode 0).
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t seconds = 0;
    long nanoseconds = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The DOS services the program uses: one text file open at a time, file
// deletion, the printer LPT1 and the command interpreter. Names are code page
// 437 text (see DosSettings for the drives). A failing call does not return:
// it throws DosError with the DOS code.
//
// Nothing the user did not ask to change is changed: a file opened for
// writing is replaced only when close() succeeds, whole and flushed to disk;
// until then, and after any failure, the old file is exactly as it was.
class FileServices {
public:
    // A command's output goes to `commandOutput`.
    // Every host call of the files goes through `hostCalls` (tests hand in a
    // table with some of them made to fail); it must outlive the services.
    FileServices(DosSettings settings, CommandOutput& commandOutput,
                 const dos::HostCalls& hostCalls = dos::realHostCalls());
    FileServices(const FileServices&) = delete;
    FileServices& operator=(const FileServices&) = delete;
    // A file still open for writing is abandoned (the old one stays); a
    // print job still open is ended.
    ~FileServices();

    // Opening a file while another is open first lets go of that one: a file
    // being written is abandoned, as after a failure. Codes:
    // badFileNameOrNumber (52) empty name, badFileName (64) bad name,
    // pathNotFound (76) unmapped drive or missing directory, fileNotFound (53)
    // no such file, pathFileAccessError (75) not a regular file or no
    // permission, diskNotReady (71) drive directory missing.
    void openForReading(std::string_view name);
    // Creates a missing file (upper-case name) or replaces an existing one.
    // pathFileAccessError (75) for a read-only file (no write bit) or no
    // permission, permissionDenied (70) for a write-protected file system or a
    // disk image another process is using, pathNotFound (76), badFileName (64)
    // (also a name that is not 8.3 on an image drive), badFileNameOrNumber
    // (52), tooManyFiles (67).
    // A file that cannot be replaced keeping its owner (or that has other
    // hard links, or whose directory takes no new file) is written in place,
    // its old text kept meanwhile in the state directory (DosSettings); a
    // failure part way leaves that copy and a notice saying where it is.
    void openForWriting(std::string_view name);
    // As openForWriting; a file made new is no more open than the file
    // `like` names: its permission bits and, where the host lets it have
    // it, its group (else 0600); 0600 when `like` is empty or names no file
    // on a directory drive.
    void openForWriting(std::string_view name, std::string_view like);

    // The next line of the file open for reading, whole; inputPastEndOfFile
    // (62) past the end, badFileNameOrNumber (52) when no file is open for
    // reading.
    std::string readLine();
    // At most this many bytes of a file are read (no limit until one is
    // set); the file then ends there, as at its physical end.
    void setReadLimit(std::size_t bytes) noexcept;
    // Whether reading the last file opened for reading ended at the read
    // limit with more of it left unread; it stays so after close().
    bool readLimitReached() const noexcept;
    // True when the next character is Ctrl-Z or none is left;
    // badFileNameOrNumber (52) when no file is open for reading.
    bool atEndOfFile();
    // What tells a text file from another, for the file open for reading
    // once its lines have been read: whether a NUL came before its first
    // Ctrl-Z (or its end), and how many bytes follow the Ctrl-Z that ended
    // it, counted up to `atMost` (0 when none did). badFileNameOrNumber (52)
    // when no file is open for reading.
    bool nulBeforeEndOfFile() const;
    std::size_t bytesAfterEndMark(std::size_t atMost);
    // The stamp of the file last opened for reading, as it was when opened;
    // it stays after close().
    std::optional<FileStamp> lastReadStamp() const noexcept { return lastReadStamp_; }

    // The text, then CR LF; badFileNameOrNumber (52) when no file is open for
    // writing. A failure (diskFull (61), deviceIoError (57), permissionDenied
    // (70), diskNotReady (71), diskMediaError (72), pathFileAccessError (75))
    // abandons the file: nothing is open afterwards and the old file is
    // unchanged.
    void writeLine(std::string_view text);
    // Ends the open file: a written one replaces its target now. Nothing
    // open: nothing happens. After a failure nothing is open.
    void close();
    // After a close that replaced a file: a temporary name of the new or the
    // old text that could not be removed, as a path from the top of its
    // drive ("DOS/~KVO0001.TMP"), so the user can be told; empty when none
    // was left.
    const std::string& leftBehind() const noexcept { return leftBehind_; }
    // Lines for standard error once the terminal is the user's again, taken
    // once: a private copy of an old text left by a failed write, each disk
    // image whose damage refused a write, and why a drive in an emulator's
    // image format could not be opened.
    std::vector<std::string> takeNotices();
    // Lets go of whatever a failed command left open: a file being read is
    // closed, a file being written is discarded (the old one stays as it
    // was), a print job is ended. Never fails.
    void abandonOpenFile() noexcept;

    // Deletes every file matching the name (* and ? as DOS matches them).
    // fileNotFound (53) no match, pathFileAccessError (75) read-only,
    // fileAlreadyOpen (55) the file open now, badFileName (64), pathNotFound
    // (76).
    void deleteFile(std::string_view name);

    // One line to LPT1, handed over at once: the text, a CR LF after every
    // 80th printable character, then CR LF.
    void printLine(std::string_view text);
    // Ends the print job (a print command's input is closed and waited for);
    // call after the last line of each print. Nothing printed: no job.
    // While a print command is waited for, the command output's end check
    // goes on as it does for runCommand.
    void finishPrintJob();

    // Whether a file of this name exists; false also for a name that cannot
    // be looked up at all.
    bool fileExists(std::string_view name) const noexcept;
    // Whether two names are one existing file (whatever their case or form,
    // or a link between them); false when either cannot be found.
    bool sameFile(std::string_view name, std::string_view other) const noexcept;
    // Whether the name is an existing directory or a drive; false also for
    // a name that cannot be looked up at all.
    bool isDirectory(std::string_view name) const noexcept;
    // The stamp of the file a name means now; nullopt when it cannot be
    // looked at (it does not exist, or cannot be read).
    std::optional<FileStamp> fileStamp(std::string_view name) const noexcept;
    // Whether two files can both be read and hold exactly the same bytes.
    bool sameBytes(std::string_view first, std::string_view second) const noexcept;
    // Where a name is on the host, to tell the user; empty when the name
    // cannot be resolved.
    std::string hostPathOf(std::string_view name) const noexcept;
    // Whether the name's drive is a disk image, whose names are 8.3; false
    // for a name that cannot be parsed.
    bool onDiskImage(std::string_view name) const noexcept;
    // The last resort for text that no drive will take: a new file of the
    // owner's alone in the home directory (HOME). Returns its host path;
    // throws std::system_error with the host's reason.
    std::string writePrivateFileInHome(std::string_view fileName, const std::vector<std::string>& lines) const;

    // COMSPEC /C line, its output handed to the command output as it comes;
    // returns the interpreter's exit status (nonzero also when a signal ended
    // it). illegalFunctionCall (5) for a line over 124 characters or an
    // interpreter that cannot be started. Whatever the command output's end
    // check throws ends the command and goes on.
    int runCommand(std::string_view line);

    // The drives and devices these services stand on, for a reader that
    // looks at the drives in its own way (the boot check).
    const DosSettings& settings() const noexcept { return settings_; }

private:
    struct OpenReader;

    std::optional<dos::FileKey> openFile() const;

    DosSettings settings_;
    CommandOutput& commandOutput_;
    const dos::HostCalls& hostCalls_;
    dos::DriveRouter drives_;
    dos::Printer printer_;
    std::size_t readLimit_;
    bool readLimitReached_ = false;
    std::optional<FileStamp> lastReadStamp_;
    std::string leftBehind_;
    std::vector<std::string> notices_;
    std::string writingName_;  // the name open for writing, for a notice
    std::unique_ptr<OpenReader> reader_;
    std::optional<dos::FileReplacement> writer_;
};

}  // namespace kalventor
