// The line reader, fed in pieces of any size, reads the same lines as a
// plain reading of the whole file by the DOS and Unix rules.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/line_reader.h"
#include "platform/dos_error.h"

namespace {

using namespace kalventor;

struct Pieces : dos::ByteSource {
    std::string data;
    std::size_t position = 0;
    std::size_t piece = 1;
    std::size_t read(char* buffer, std::size_t size) override {
        const std::size_t n = std::min({size, piece, data.size() - position});
        std::memcpy(buffer, data.data() + position, n);
        position += n;
        return n;
    }
};

struct Line {
    std::string text;
    bool cut;
    bool operator==(const Line&) const = default;
};

// Only the first `byteLimit` bytes are read; in them NULs are not there and
// Ctrl-Z ends the file. The first line end decides the rules: an LF first
// makes a Unix file, whose lines end at each LF, a CR right before it
// going with it; otherwise a line ends at a CR that does not follow a lone
// LF, and one LF after that CR is skipped.
std::vector<Line> readPlainly(const std::string& bytes, std::size_t limit, std::size_t byteLimit) {
    std::string text;
    for (const char ch : bytes.substr(0, std::min(bytes.size(), byteLimit))) {
        if (ch == '\x1A') break;
        if (ch != '\0') text += ch;
    }
    const bool unix = text.find('\n') < text.find('\r');
    std::vector<Line> lines;
    for (std::size_t i = 0; i < text.size();) {
        std::string line;
        if (unix) {
            const std::size_t lf = std::min(text.find('\n', i), text.size());
            line = text.substr(i, lf - i);
            if (lf < text.size() && !line.empty() && line.back() == '\r') line.pop_back();
            i = lf + 1;
        } else {
            while (i < text.size()) {
                const char ch = text[i++];
                if (ch == '\r' && (line.empty() || line.back() != '\n')) {
                    if (i < text.size() && text[i] == '\n') ++i;
                    break;
                }
                line += ch;
            }
        }
        const bool cut = line.size() > limit;
        if (cut) line.resize(limit);
        lines.push_back({line, cut});
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    Pieces source;
    source.piece = 1 + data[0] % 7;
    const std::size_t limit = (data[1] & 1) != 0 ? dos::LineReader::noLimit : data[1] % 9;
    const std::size_t byteLimit = (data[2] & 1) != 0 ? dos::LineReader::noLimit : data[2] % 32;
    // Mostly the bytes that matter: CR, LF, NUL and Ctrl-Z among text.
    for (std::size_t i = 3; i < size; ++i) {
        static constexpr char special[] = {'\r', '\n', '\0', '\x1A'};
        source.data += data[i] % 8 < 4 ? special[data[i] % 8] : static_cast<char>(data[i]);
    }
    const std::vector<Line> expected = readPlainly(source.data, limit, byteLimit);
    // Stopped short: Ctrl-Z did not end the file first and bytes were left.
    const std::string read = source.data.substr(0, std::min(source.data.size(), byteLimit));
    const bool stopped = source.data.size() > byteLimit && read.find('\x1A') == std::string::npos;

    dos::LineReader reader(source, 1 + data[0] % 5);
    reader.setLineLimit(limit);
    reader.setByteLimit(byteLimit);
    std::vector<Line> lines;
    while (!reader.atEnd()) {
        std::string text = reader.readLine();
        lines.push_back({std::move(text), reader.lastLineWasCut()});
        if (lines.size() > expected.size()) __builtin_trap();
    }
    if (lines != expected) __builtin_trap();
    if (reader.stoppedAtByteLimit() != stopped) __builtin_trap();
    try {
        reader.readLine();
        __builtin_trap();
    } catch (const DosError& error) {
        if (error.code() != ErrorCode::inputPastEndOfFile) __builtin_trap();
    }
    return 0;
}
