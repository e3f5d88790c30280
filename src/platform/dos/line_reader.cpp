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

// The first `ch` in [from, to); `to` when there is none.
const char* findByte(const char* from, const char* to, char ch) noexcept {
    const auto* found = static_cast<const char*>(std::memchr(from, ch, static_cast<std::size_t>(to - from)));
    return found ? found : to;
}

}  // namespace

LineReader::LineReader(ByteSource& source, std::size_t chunkSize) : source_(source), buffer_(new char[chunkSize]), capacity_(chunkSize) {}

bool LineReader::refill() {
    if (ended_) return false;
    position_ = 0;
    length_ = 0;
    const std::size_t room = byteLimit_ > bytesRead_ ? byteLimit_ - bytesRead_ : 0;
    if (room == 0) {
        // One byte more tells a file cut short from one that ends right here.
        char probe;
        stoppedAtByteLimit_ = source_.read(&probe, 1) != 0;
        ended_ = true;
        return false;
    }
    length_ = source_.read(buffer_.get(), std::min(capacity_, room));
    bytesRead_ += length_;
    noteNuls(buffer_.get(), buffer_.get() + length_);
    if (length_ == 0) ended_ = true;
    return length_ != 0;
}

void LineReader::noteNuls(const char* from, const char* to) noexcept {
    if (markSeen_) return;
    const char* const mark = findByte(from, to, ctrlZ);
    markSeen_ = mark != to;
    if (std::memchr(from, '\0', static_cast<std::size_t>(mark - from))) nulBeforeEnd_ = true;
}

void LineReader::endAtMark() noexcept {
    ended_ = true;
    endedAtMark_ = true;
    bytesAfterMark_ = length_ - position_ - 1;
}

std::size_t LineReader::bytesAfterEndMark(std::size_t atMost) {
    char scratch[256];
    while (endedAtMark_ && bytesAfterMark_ < atMost) {
        const std::size_t got = source_.read(scratch, std::min(sizeof scratch, atMost - bytesAfterMark_));
        if (got == 0) break;
        bytesAfterMark_ += got;
    }
    return std::min(bytesAfterMark_, atMost);
}

bool LineReader::settle() {
    for (;;) {
        if (position_ == length_ && !refill()) return false;
        const char* const data = buffer_.get();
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
            endAtMark();
            return false;
        }
        return true;
    }
}

const char* LineReader::findLineEnd(const char* from, const char* to) const noexcept {
    const char* stop = findByte(from, to, ctrlZ);
    if (lineEnds_ != LineEnds::unix) stop = findByte(from, stop, cr);
    if (lineEnds_ != LineEnds::dos) stop = findByte(from, stop, lf);
    return stop;
}

bool LineReader::atEnd() { return ended_ || !settle(); }

std::string LineReader::readLine() {
    if (atEnd()) throw DosError(ErrorCode::inputPastEndOfFile);
    std::string line;
    cut_ = false;
    bool afterLoneLf = false;  // DOS: the last character taken was an LF not after a CR
    bool crHeld = false;       // Unix: a CR waits to see whether an LF follows it
    const auto keep = [&](char ch) {
        if (line.size() < limit_)
            line += ch;
        else
            cut_ = true;
    };
    for (;;) {
        if (position_ == length_ && !refill()) break;
        const char* const data = buffer_.get();
        const char* const end = data + length_;
        const char* at = data + position_;
        if (line.size() >= limit_) {
            // The line is full: skip to its end without copying, noting only
            // whether anything was dropped and what the run ended with.
            const char* const stop = findLineEnd(at, end);
            if (const char* last = lastNonNul(at, stop)) {
                if (lineEnds_ == LineEnds::unix) {
                    // A CR that ends the run may yet go with the LF after it.
                    if (crHeld || *last != cr || skipNuls(at, stop) != last) cut_ = true;
                    crHeld = *last == cr;
                } else {
                    cut_ = true;
                    afterLoneLf = *last == lf;
                }
            }
            position_ = static_cast<std::size_t>(stop - data);
            if (stop == end) continue;
            at = stop;
        }
        const char ch = *at;
        ++position_;
        if (ch == '\0') {
            position_ = static_cast<std::size_t>(skipNuls(at, end) - data);
            continue;
        }
        if (ch == ctrlZ) {
            --position_;
            endAtMark();
            break;
        }
        if (lineEnds_ == LineEnds::undecided && (ch == cr || ch == lf))
            lineEnds_ = ch == lf ? LineEnds::unix : LineEnds::dos;
        if (lineEnds_ == LineEnds::unix) {
            if (ch == lf) return line;  // a held CR goes with it
            if (crHeld) keep(cr);
            crHeld = ch == cr;
            if (!crHeld) keep(ch);
            continue;
        }
        if (ch == cr && !afterLoneLf) {
            lfOwed_ = true;
            return line;
        }
        afterLoneLf = ch == lf;
        keep(ch);
    }
    // The end of the file: a CR held back has no LF after it.
    if (crHeld) keep(cr);
    return line;
}

}  // namespace kalventor::dos
