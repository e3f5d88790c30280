// The line reader, fed in pieces of any size, reads the same lines as a
// plain reading of the whole file by the DOS rules.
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

// NULs are not there, Ctrl-Z ends the file; a line ends at a CR that does
// not follow a lone LF, and one LF after that CR is skipped.
std::vector<Line> readPlainly(const std::string& bytes, std::size_t limit) {
    std::string text;
    for (const char ch : bytes) {
        if (ch == '\x1A') break;
        if (ch != '\0') text += ch;
    }
    std::vector<Line> lines;
    for (std::size_t i = 0; i < text.size();) {
        std::string line;
        while (i < text.size()) {
            const char ch = text[i++];
            if (ch == '\r' && (line.empty() || line.back() != '\n')) {
                if (i < text.size() && text[i] == '\n') ++i;
                break;
            }
            line += ch;
        }
        const bool cut = line.size() > limit;
        if (cut) line.resize(limit);
        lines.push_back({line, cut});
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    Pieces source;
    source.piece = 1 + data[0] % 7;
    const std::size_t limit = (data[1] & 1) != 0 ? dos::LineReader::noLimit : data[1] % 9;
    // Mostly the bytes that matter: CR, LF, NUL and Ctrl-Z among text.
    for (std::size_t i = 2; i < size; ++i) {
        static constexpr char special[] = {'\r', '\n', '\0', '\x1A'};
        source.data += data[i] % 8 < 4 ? special[data[i] % 8] : static_cast<char>(data[i]);
    }
    const std::vector<Line> expected = readPlainly(source.data, limit);

    dos::LineReader reader(source, 1 + data[0] % 5);
    reader.setLineLimit(limit);
    std::vector<Line> lines;
    while (!reader.atEnd()) {
        std::string text = reader.readLine();
        lines.push_back({std::move(text), reader.lastLineWasCut()});
        if (lines.size() > expected.size()) __builtin_trap();
    }
    if (lines != expected) __builtin_trap();
    try {
        reader.readLine();
        __builtin_trap();
    } catch (const DosError& error) {
        if (error.code() != ErrorCode::inputPastEndOfFile) __builtin_trap();
    }
    return 0;
}
