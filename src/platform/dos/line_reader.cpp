#include "platform/dos/line_reader.h"

#include <algorithm>
#include <cstring>

#include "platform/dos_error.h"

namespace kalventor::dos {

namespace {

constexpr char cr = '\r';
constexpr char lf = '\n';
constexpr char ctrlZ = '\x1A';

// A block of NULs: runs of them (a sparse or binary file) are compared a
// whole block at a time, so they cost little.
constexpr char zeros[256] = {};

// The first byte in [from, to) that is not NUL; `to` when there is none.
const char* skipNuls(const char* from, const char* to) noexcept {
    while (to - from >= static_cast<std::ptrdiff_t>(sizeof zeros) && std::memcmp(from, zeros, sizeof zeros) == 0)
        from += sizeof zeros;
    while (from < to && *from == '\0') ++from;
    return from;
}

// The last byte in [from, to) that is not NUL; nullptr when there is none.
const char* lastNonNul(const char* from, const char* to) noexcept {
    while (to - from >= static_cast<std::ptrdiff_t>(sizeof zeros) && std::memcmp(to - sizeof zeros, zeros, sizeof zeros) == 0)
        to -= sizeof zeros;
    while (to > from && to[-1] == '\0') --to;
    return to > from ? to - 1 : nullptr;
}

// The first CR or Ctrl-Z in [from, to); `to` when there is none.
const char* findLineBreak(const char* from, const char* to) noexcept {
    const auto size = static_cast<std::size_t>(to - from);
    const auto* atCr = static_cast<const char*>(std::memchr(from, cr, size));
    const auto* atZ = static_cast<const char*>(std::memchr(from, ctrlZ, atCr ? static_cast<std::size_t>(atCr - from) : size));
    if (atZ) return atZ;
    return atCr ? atCr : to;
}

}  // namespace

LineReader::LineReader(ByteSource& source, std::size_t chunkSize) : source_(source), buffer_(chunkSize) {}

bool LineReader::refill() {
    if (ended_) return false;
    position_ = 0;
    length_ = source_.read(buffer_.data(), buffer_.size());
    if (length_ == 0) ended_ = true;
    return length_ != 0;
}

bool LineReader::settle() {
    for (;;) {
        if (position_ == length_ && !refill()) return false;
        const char* const data = buffer_.data();
        position_ = static_cast<std::size_t>(skipNuls(data + position_, data + length_) - data);
        if (position_ == length_) continue;
        if (lfOwed_) {
            lfOwed_ = false;
            // Past the LF, NULs may follow again (a file padded to its last
            // sector): look once more.
            if (data[position_] == lf) {
                ++position_;
                continue;
            }
        }
        if (data[position_] == ctrlZ) {
            ended_ = true;
            return false;
        }
        return true;
    }
}

bool LineReader::atEnd() { return ended_ || !settle(); }

std::string LineReader::readLine() {
    if (atEnd()) throw DosError(ErrorCode::inputPastEndOfFile);
    std::string line;
    cut_ = false;
    bool afterLoneLf = false;  // the last character taken was an LF not after a CR
    for (;;) {
        if (position_ == length_ && !refill()) return line;
        const char* const data = buffer_.data();
        const char* const end = data + length_;
        const char* at = data + position_;
        if (line.size() >= limit_) {
            // The line is full: skip to the next CR or Ctrl-Z without copying,
            // noting only whether anything was dropped and how the run ended.
            const char* const stop = findLineBreak(at, end);
            if (const char* last = lastNonNul(at, stop)) {
                cut_ = true;
                afterLoneLf = *last == lf;
            }
            at = stop;
            position_ = static_cast<std::size_t>(at - data);
            if (at == end) continue;
        }
        const char ch = *at;
        ++position_;
        switch (ch) {
        case '\0':
            position_ = static_cast<std::size_t>(skipNuls(at, end) - data);
            continue;
        case ctrlZ:
            --position_;
            ended_ = true;
            return line;
        case cr:
            if (!afterLoneLf) {
                lfOwed_ = true;
                return line;
            }
            afterLoneLf = false;
            break;
        case lf:
            afterLoneLf = true;
            break;
        default:
            afterLoneLf = false;
            break;
        }
        if (line.size() < limit_)
            line += ch;
        else
            cut_ = true;
    }
}

}  // namespace kalventor::dos
