#include "platform/dos/line_reader.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "dos_fixture.h"

namespace kalventor::testing {
namespace {

using namespace std::string_literals;

// Hands out a byte string in pieces of a fixed size, so every boundary case
// (a CR at the end of one read, its LF at the start of the next) comes up.
class PieceSource : public dos::ByteSource {
public:
    PieceSource(std::string bytes, std::size_t piece) : bytes_(std::move(bytes)), piece_(piece) {}
    std::size_t read(char* buffer, std::size_t size) override {
        const std::size_t n = std::min({size, piece_, bytes_.size() - at_});
        std::memcpy(buffer, bytes_.data() + at_, n);
        at_ += n;
        return n;
    }

private:
    std::string bytes_;
    std::size_t piece_;
    std::size_t at_ = 0;
};

struct ReaderCase {
    std::string bytes;
    std::vector<std::string> lines;
    std::size_t limit = dos::LineReader::noLimit;
    std::vector<bool> cut = {};  // per line; empty: none cut
};

std::string printable(const std::string& bytes) {
    std::string out;
    for (const unsigned char ch : bytes) {
        if (ch >= 32 && ch < 127) {
            out += static_cast<char>(ch);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", ch);
            out += hex;
        }
    }
    return out;
}

const std::vector<ReaderCase> readerCases = {
    {""s, {}},
    {"ONE\r\nTWO\r\n"s, {"ONE", "TWO"}},
    {"ONE\rTWO\r"s, {"ONE", "TWO"}},
    {"ONE\r\n\r\nTWO"s, {"ONE", "", "TWO"}},                 // an empty line; a last line without CR
    {"A\nB\r\n"s, {"A\nB"}},                                 // a lone LF stays in the line
    {"A\n\rB\rC"s, {"A\n\rB", "C"}},                         // and so does a CR right after it
    {"A\r\n\nB\r"s, {"A", "\nB"}},                           // only one LF is skipped
    {"\nA\r"s, {"\nA"}},
    {"A\0B\0\r\0\nC"s, {"AB", "C"}},                         // NUL dropped, even between CR and LF
    {std::string("\0\0\0", 3), {}},                         // nothing but NULs: no line
    {"A\r\x1A" "B\r"s, {"A"}},                               // Ctrl-Z ends the file
    {"AB\x1A" "CD"s, {"AB"}},                                // also in mid-line
    {"\x1A"s, {}},
    {"A\r\n\x1A"s, {"A"}},
    {"A\r\n\0\0"s, {"A"}},                                    // NULs padding the end after CR LF
    {"A\r\r\n\0"s, {"A", ""}},
    {"\xB0\xFF\x01\r"s, {"\xB0\xFF\x01"}},                   // 8-bit and controls kept
    {"ABCDEF\rGH\r"s, {"ABC", "GH"}, 3, {true, false}},      // the cap keeps the start of a line
    {"ABC\rDEF"s, {"ABC", "DEF"}, 3, {false, false}},        // exactly at the cap: not cut
    {std::string("AB\0\0\0\0C\r", 8), {"ABC"}, 3, {false}}, // NULs do not count
    {std::string("ABC\0\0\0\rD", 8), {"ABC", "D"}, 3, {false, false}},
    {"ABCD\n\rE\rF"s, {"AB", "F"}, 2, {true, false}},        // lone LF past the cap still keeps the CR after it
    {"ABCDEFGH"s, {"AB"}, 2, {true}},                        // no line end at all
    {"ABCD\x1A" "EF\r"s, {"AB"}, 2, {true}},
    {"ABC\r\nDEF\r\n"s, {"", ""}, 0, {true, true}},
};

TEST(LineReader, SplitsBytesIntoDosLines) {
    for (const auto& c : readerCases) {
        for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4096}}) {
            SCOPED_TRACE("bytes \"" + printable(c.bytes) + "\", pieces of " + std::to_string(piece) + ", limit " +
                         std::to_string(c.limit));
            PieceSource source(c.bytes, piece);
            dos::LineReader reader(source, piece == 4096 ? 4096 : 5);
            reader.setLineLimit(c.limit);
            std::vector<std::string> lines;
            std::vector<bool> cut;
            while (!reader.atEnd()) {
                lines.push_back(reader.readLine());
                cut.push_back(reader.lastLineWasCut());
            }
            EXPECT_EQ(lines, c.lines);
            EXPECT_EQ(cut, c.cut.empty() ? std::vector<bool>(c.lines.size(), false) : c.cut);
            EXPECT_EQ(codeOf([&] { reader.readLine(); }), 62) << "reading past the end";
            EXPECT_TRUE(reader.atEnd());
        }
    }
}

std::size_t peakMemoryKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::size_t>(usage.ru_maxrss);
}

// A file of 1 GiB (sparse, so it costs no disk): a long first line with no
// end, then nothing but NULs, then a short last line. The program's cap
// keeps the first 32767 characters; the whole file is passed in one go.
TEST_F(DosFixture, AHugeFileCostsOnePassAndLittleMemory) {
    const auto path = drive / "HUGE.BIN";
    writeHostFile(path, std::string(40000, 'A'));
    {
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, 1L << 30), 0);
        ASSERT_EQ(::pwrite(fd, "\rEND", 4, (1L << 30) - 4), 4);
        ::close(fd);
    }
    const std::size_t before = peakMemoryKiB();
    const auto start = std::chrono::steady_clock::now();
    FileServices files(settings(), output);
    files.setLineLimit(32767);
    files.openForReading("C:\\HUGE.BIN");
    const std::string first = files.readLine();
    EXPECT_TRUE(files.lastLineWasCut());
    EXPECT_EQ(first, std::string(32767, 'A'));
    EXPECT_EQ(files.readLine(), "END");
    EXPECT_FALSE(files.lastLineWasCut());
    EXPECT_TRUE(files.atEndOfFile());
    files.close();
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 20.0) << "a sanitizer build is slow, but not this slow";
    EXPECT_LT(peakMemoryKiB() - before, 16u * 1024) << "KiB more at the peak";
}

TEST_F(DosFixture, ReadingWithoutAnOpenFileIsBadFileNumber) {
    FileServices files(settings(), output);
    EXPECT_EQ(codeOf([&] { files.readLine(); }), 52);
    EXPECT_EQ(codeOf([&] { files.atEndOfFile(); }), 52);
    EXPECT_EQ(codeOf([&] { files.writeLine("X"); }), 52);
    EXPECT_EQ(codeOf([&] { files.close(); }), 0) << "closing nothing is allowed";
    writeHostFile(drive / "A.TXT", "A\r\n");
    files.openForReading("A.TXT");
    EXPECT_EQ(codeOf([&] { files.writeLine("X"); }), 52) << "a file open for reading is not written";
    files.close();
    EXPECT_EQ(codeOf([&] { files.readLine(); }), 52) << "closed";
}

}  // namespace
}  // namespace kalventor::testing
