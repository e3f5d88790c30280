#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace kalventor::dos {

// Where a reader's bytes come from. read() returns 0 at the end and throws
// DosError when the host fails.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
};

// Text lines from a byte stream. The file's first line end decides how its
// lines end:
// - DOS (a CR comes first): a line is the characters up to the next CR; an
//   LF right after that CR is skipped. An LF not after a CR stays in the
//   line, and so does a CR right after such an LF.
// - Unix (an LF comes before any CR, as in files written on the host): each
//   LF ends a line, and a CR right before it goes with it; any other CR stays
//   in its line.
// In both, NUL is dropped everywhere, as if it were not there, and Ctrl-Z or
// the physical end ends the file; a last line without a line end is returned
// whole.
//
// Memory is bounded by the chunk size plus the line limit: characters past
// the limit are skipped, not kept, and runs of skipped bytes are scanned
// without being copied, so a huge or binary file costs one pass and no more.
// Time is bounded by the byte limit, when one is set.
class LineReader {
public:
    static constexpr std::size_t noLimit = std::numeric_limits<std::size_t>::max();

    explicit LineReader(ByteSource& source, std::size_t chunkSize = 64 * 1024);

    // At most this many characters of a line are kept; the rest of the line
    // is read and dropped.
    void setLineLimit(std::size_t characters) noexcept { limit_ = characters; }
    bool lastLineWasCut() const noexcept { return cut_; }

    // At most this many bytes of the source are read, NULs and line ends
    // included; the file then ends there as at its physical end.
    void setByteLimit(std::size_t bytes) noexcept { byteLimit_ = bytes; }
    // True once reading has ended at the byte limit with more of the source
    // left unread (a source of exactly the limit's size ends normally).
    bool stoppedAtByteLimit() const noexcept { return stoppedAtByteLimit_; }

    // What tells a text file from another, as far as the source has been
    // read: whether a NUL came before the first Ctrl-Z (or the end).
    bool sawNulBeforeEnd() const noexcept { return nulBeforeEnd_; }
    // Once reading has ended at a Ctrl-Z: how many bytes follow it, counted
    // up to `atMost` (reading on that far, past the byte limit too); 0 when
    // no Ctrl-Z ended it.
    std::size_t bytesAfterEndMark(std::size_t atMost);

    // True when the next character is Ctrl-Z or none is left.
    bool atEnd();
    // Throws DosError inputPastEndOfFile (62) at the end.
    std::string readLine();

private:
    enum class LineEnds { undecided, dos, unix };

    bool refill();
    // Drops NULs and the LF owed to the last CR; false at the end of the data.
    bool settle();
    // The first byte in [from, to) that can end the line, by the rules in
    // force; `to` when there is none.
    const char* findLineEnd(const char* from, const char* to) const noexcept;
    // Notes a NUL among freshly read bytes before the first Ctrl-Z.
    void noteNuls(const char* from, const char* to) noexcept;
    // Reading ends at the Ctrl-Z at position_.
    void endAtMark() noexcept;

    ByteSource& source_;
    // Left unwritten but for what is read into it: a small file costs the
    // pages it fills, not the whole chunk.
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_;
    std::size_t position_ = 0;
    std::size_t length_ = 0;
    std::size_t limit_ = noLimit;
    std::size_t byteLimit_ = noLimit;
    std::size_t bytesRead_ = 0;
    LineEnds lineEnds_ = LineEnds::undecided;
    bool ended_ = false;       // Ctrl-Z, the physical end or the byte limit has been reached
    bool lfOwed_ = false;      // DOS: the last line ended at a CR, so an LF next is skipped
    bool cut_ = false;
    bool stoppedAtByteLimit_ = false;
    bool markSeen_ = false;      // a Ctrl-Z has come among the bytes read
    bool nulBeforeEnd_ = false;
    bool endedAtMark_ = false;
    std::size_t bytesAfterMark_ = 0;  // counted so far
};

}  // namespace kalventor::dos
