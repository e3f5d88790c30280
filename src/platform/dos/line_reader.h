#pragma once

#include <cstddef>
#include <limits>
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

// DOS text lines from a byte stream. A line is the characters up to the next
// CR; an LF right after that CR is skipped. An LF not after a CR stays in the
// line, and so does a CR right after such an LF. NUL is dropped everywhere, as
// if it were not there. Ctrl-Z or the physical end ends the file; a last line
// without CR is returned whole.
//
// Memory is bounded by the chunk size plus the line limit: characters past
// the limit are skipped, not kept, and runs of skipped bytes are scanned
// without being copied, so a huge or binary file costs one pass and no more.
class LineReader {
public:
    static constexpr std::size_t noLimit = std::numeric_limits<std::size_t>::max();

    explicit LineReader(ByteSource& source, std::size_t chunkSize = 64 * 1024);

    // At most this many characters of a line are kept; the rest of the line
    // is read and dropped.
    void setLineLimit(std::size_t characters) noexcept { limit_ = characters; }
    bool lastLineWasCut() const noexcept { return cut_; }

    // True when the next character is Ctrl-Z or none is left.
    bool atEnd();
    // Throws DosError 62 at the end.
    std::string readLine();

private:
    bool refill();
    // Drops NULs and the LF owed to the last CR; false at the end of the data.
    bool settle();

    ByteSource& source_;
    std::vector<char> buffer_;
    std::size_t position_ = 0;
    std::size_t length_ = 0;
    std::size_t limit_ = noLimit;
    bool ended_ = false;       // Ctrl-Z or the physical end has been reached
    bool lfOwed_ = false;      // the last line ended at a CR: an LF next is skipped
    bool cut_ = false;
};

}  // namespace kalventor::dos
