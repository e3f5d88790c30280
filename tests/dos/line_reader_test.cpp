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
    std::size_t byteLimit = dos::LineReader::noLimit;
    bool stopped = false;        // reading ended at the byte limit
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

constexpr auto noLimit = dos::LineReader::noLimit;

const std::vector<ReaderCase> readerCases = {
    {""s, {}},
    // DOS: the first line end is a CR.
    {"ONE\r\nTWO\r\n"s, {"ONE", "TWO"}},
    {"ONE\rTWO\r"s, {"ONE", "TWO"}},
    {"ONE\r\n\r\nTWO"s, {"ONE", "", "TWO"}},                 // an empty line; a last line without CR
    {"X\r\nA\nB\r\n"s, {"X", "A\nB"}},                        // a lone LF stays in the line
    {"X\rA\n\rB\rC"s, {"X", "A\n\rB", "C"}},                   // and so does a CR right after it
    {"A\r\n\nB\r"s, {"A", "\nB"}},                           // only one LF is skipped
    {"A\0B\0\r\0\nC"s, {"AB", "C"}},                         // NUL dropped, even between CR and LF
    {std::string("\0\0\0", 3), {}},                         // nothing but NULs: no line
    {"A\r\x1A" "B\r"s, {"A"}},                               // Ctrl-Z ends the file
    {"AB\x1A" "CD"s, {"AB"}},                                // also in mid-line
    {"AB\x1A\nCD\n"s, {"AB"}},                              // an LF after it decides nothing
    {"\x1A"s, {}},
    {"A\r\n\x1A"s, {"A"}},
    {"A\r\n\0\0"s, {"A"}},                                    // NULs padding the end after CR LF
    {"A\r\r\n\0"s, {"A", ""}},
    {"\xB0\xFF\x01\r"s, {"\xB0\xFF\x01"}},                   // 8-bit and controls kept
    // Unix: an LF comes before any CR.
    {"ONE\nTWO\n"s, {"ONE", "TWO"}},
    {"ONE\nTWO"s, {"ONE", "TWO"}},
    {"A\nB\r\nC"s, {"A", "B", "C"}},                          // a CR right before an LF goes with it
    {"A\nB\rC\n"s, {"A", "B\rC"}},                           // any other CR stays
    {"A\nB\r"s, {"A", "B\r"}},                               // also at the very end
    {"A\nB\r\x1A" "C"s, {"A", "B\r"}},                        // and before Ctrl-Z
    {"A\nB\r\r\n"s, {"A", "B\r"}},
    {"A\nB\r\0\nC"s, {"A", "B", "C"}},      // a NUL between CR and LF is not there
    {"\nA\r\n"s, {"", "A"}},
    {"A\n\n"s, {"A", ""}},
    {"A\n\0\0"s, {"A"}},
    {"\0A\0\nB"s, {"A", "B"}},              // NULs before the first line end decide nothing
    // The line limit.
    {"ABCDEF\rGH\r"s, {"ABC", "GH"}, 3, {true, false}},      // the cap keeps the start of a line
    {"ABC\rDEF"s, {"ABC", "DEF"}, 3, {false, false}},        // exactly at the cap: not cut
    {std::string("AB\0\0\0\0C\r", 8), {"ABC"}, 3, {false}}, // NULs do not count
    {std::string("ABC\0\0\0\rD", 8), {"ABC", "D"}, 3, {false, false}},
    {"X\rABCD\n\rE\rF"s, {"X", "AB", "F"}, 2, {false, true, false}},  // lone LF past the cap still keeps the CR after it
    {"ABCDEFGH"s, {"AB"}, 2, {true}},                        // no line end at all
    {"ABCD\x1A" "EF\r"s, {"AB"}, 2, {true}},
    {"ABC\r\nDEF\r\n"s, {"", ""}, 0, {true, true}},
    {"ABCDEF\nGH\n"s, {"ABC", "GH"}, 3, {true, false}},      // a Unix first line past the cap
    {"ABCDE\rF\nG\r"s, {"ABC", "F\nG"}, 3, {true, false}},   // a DOS one
    {"X\nABC\r\nD"s, {"X", "ABC", "D"}, 3, {false, false, false}},  // the CR of CR LF is no character
    {"X\nABC\0\r\0\nD"s, {"X", "ABC", "D"}, 3, {false, false, false}},
    {"X\nAB\r\r\nD"s, {"X", "AB\r", "D"}, 3, {false, false, false}},
    {"X\nABCD\r\nE"s, {"X", "ABC", "E"}, 3, {false, true, false}},
    {"X\nABC\rD\n"s, {"X", "ABC"}, 3, {false, true}},
    {"X\nABC\r"s, {"X", "ABC"}, 3, {false, true}},          // a last CR is a character, over the cap
    {"X\nABC\r\r\n"s, {"X", "ABC"}, 3, {false, true}},
    // The byte limit: NULs and line ends count.
    {"ABCDEFGH"s, {"ABCD"}, noLimit, {}, 4, true},
    {"ABCD"s, {"ABCD"}, noLimit, {}, 4, false},              // a file of exactly the limit ends normally
    {"AB\r\nCD"s, {"AB"}, noLimit, {}, 3, true},
    {"\0\0\0\0ABC"s, {"A"}, noLimit, {}, 5, true},
    {"AB"s, {}, noLimit, {}, 0, true},
    {""s, {}, noLimit, {}, 0, false},
    {"AB\x1A" "CDEF"s, {"AB"}, noLimit, {}, 4, false},       // Ctrl-Z ended it first
};

TEST(LineReader, SplitsBytesIntoLines) {
    for (const auto& c : readerCases) {
        for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4096}}) {
            SCOPED_TRACE("bytes \"" + printable(c.bytes) + "\", pieces of " + std::to_string(piece) + ", limit " +
                         std::to_string(c.limit) + ", byte limit " + std::to_string(c.byteLimit));
            PieceSource source(c.bytes, piece);
            dos::LineReader reader(source, piece == 4096 ? 4096 : 5);
            reader.setLineLimit(c.limit);
            reader.setByteLimit(c.byteLimit);
            std::vector<std::string> lines;
            std::vector<bool> cut;
            while (!reader.atEnd()) {
                lines.push_back(reader.readLine());
                cut.push_back(reader.lastLineWasCut());
            }
            EXPECT_EQ(lines, c.lines);
            EXPECT_EQ(cut, c.cut.empty() ? std::vector<bool>(c.lines.size(), false) : c.cut);
            EXPECT_EQ(reader.stoppedAtByteLimit(), c.stopped);
            EXPECT_EQ(codeOf([&] { reader.readLine(); }), 62) << "reading past the end";
            EXPECT_TRUE(reader.atEnd());
        }
    }
}

// What tells a text file from another, as far as the file has been read: a
// NUL before its first Ctrl-Z (or its end), and how many bytes follow that
// Ctrl-Z (counted up to 128, reading on past the lines that far).
TEST(LineReader, TellsNulsBeforeTheEndAndBytesAfterCtrlZ) {
    struct Case {
        std::string bytes;
        bool nul;
        std::size_t after;
        std::size_t byteLimit = noLimit;
    };
    const std::string padding(127, '\0');
    const std::vector<Case> cases = {
        {"A\r\nB\r\n"s, false, 0},
        {""s, false, 0},
        {"A\0B\r\n"s, true, 0},
        {"A\r\n\0"s, true, 0},                        // NULs at the very end count too
        {"\0\x1A"s, true, 0},
        {"AB\x1A\0\0CD"s, false, 4},                   // NULs after the Ctrl-Z do not
        {"AB\x1A"s + padding, false, 127},
        {"AB\x1A"s + padding + "X", false, 128},
        {"AB\x1A"s + std::string(100000, 'x'), false, 128},  // no more is read than that
        {"A\r\n\x1A\x1A"s, false, 1},
        {"AB\0CD"s, false, 0, 2},                       // a NUL past the byte limit is not seen
        {"AB\x1A" "CDE"s, false, 3, 3},                 // the bytes after Ctrl-Z are counted past it
    };
    for (const Case& c : cases) {
        for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
            SCOPED_TRACE("bytes \"" + printable(c.bytes.substr(0, 20)) + "\" (" + std::to_string(c.bytes.size()) +
                         "), pieces of " + std::to_string(piece));
            PieceSource source(c.bytes, piece);
            dos::LineReader reader(source, piece == 4096 ? 4096 : 5);
            reader.setByteLimit(c.byteLimit);
            while (!reader.atEnd()) reader.readLine();
            EXPECT_EQ(reader.sawNulBeforeEnd(), c.nul);
            EXPECT_EQ(reader.bytesAfterEndMark(128), c.after);
            EXPECT_EQ(reader.bytesAfterEndMark(128), c.after) << "asked again";
        }
    }
}

std::size_t peakMemoryKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::size_t>(usage.ru_maxrss);
}

// A file of 1 GiB (sparse, so it costs no disk): a long first line with no
// end, then nothing but NULs, then a short last line. The first line is kept
// whole, the NULs cost nothing, and the whole file is passed in one go.
TEST_F(DosFixture, AHugeFileCostsOnePassAndLittleMemory) {
    const auto path = drive / "HUGE.BIN";
    writeFile(path, std::string(40000, 'A'));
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
    files.openForReading("C:\\HUGE.BIN");
    EXPECT_EQ(files.readLine(), std::string(40000, 'A'));
    EXPECT_EQ(files.readLine(), "END");
    EXPECT_TRUE(files.atEndOfFile());
    files.close();
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 20.0) << "a sanitizer build is slow, but not this slow";
    EXPECT_LT(peakMemoryKiB() - before, 16u * 1024) << "KiB more at the peak";
}

// The read limit ends a file of 1 GiB (sparse) after its first 8 MiB: the
// lines before it are read, and the stop is told apart from a file that
// simply ends, also once the file is closed.
TEST_F(DosFixture, TheReadLimitEndsAHugeFileAndSaysSo) {
    const auto path = drive / "HUGE.IMG";
    writeFile(path, "FIRST\r\n");
    {
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, 1L << 30), 0);
        ASSERT_EQ(::pwrite(fd, "LAST\r\n", 6, (1L << 30) - 6), 6);
        ::close(fd);
    }
    writeFile(drive / "SMALL.TXT", "ONE\r\n");
    FileServices files(settings(), output);
    files.setReadLimit(8u << 20);
    files.openForReading("HUGE.IMG");
    std::vector<std::string> lines;
    while (!files.atEndOfFile()) lines.push_back(files.readLine());
    EXPECT_EQ(lines, std::vector<std::string>{"FIRST"}) << "the NULs up to the limit hold no line";
    EXPECT_TRUE(files.readLimitReached());
    files.close();
    EXPECT_TRUE(files.readLimitReached()) << "still known after close";
    files.openForReading("SMALL.TXT");
    EXPECT_FALSE(files.readLimitReached());
    EXPECT_EQ(files.readLine(), "ONE");
    EXPECT_TRUE(files.atEndOfFile());
    EXPECT_FALSE(files.readLimitReached());
    files.close();
    EXPECT_FALSE(files.readLimitReached());
}

TEST_F(DosFixture, ReadingWithoutAnOpenFileIsBadFileNumber) {
    FileServices files(settings(), output);
    EXPECT_EQ(codeOf([&] { files.readLine(); }), 52);
    EXPECT_EQ(codeOf([&] { files.atEndOfFile(); }), 52);
    EXPECT_EQ(codeOf([&] { files.writeLine("X"); }), 52);
    EXPECT_EQ(codeOf([&] { files.close(); }), 0) << "closing nothing is allowed";
    writeFile(drive / "A.TXT", "A\r\n");
    files.openForReading("A.TXT");
    EXPECT_EQ(codeOf([&] { files.writeLine("X"); }), 52) << "a file open for reading is not written";
    files.close();
    EXPECT_EQ(codeOf([&] { files.readLine(); }), 52) << "closed";
}

}  // namespace
}  // namespace kalventor::testing
