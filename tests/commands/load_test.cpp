// Loading: files through the whole program and back out by a save, the
// backup offer, and the message for a file that does not fit.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "case_names.h"
#include "platform/keys.h"
#include "program_harness.h"
#include "host_files.h"

namespace kalventor {
namespace {

using testing::readFile;
using testing::writeFile;
using namespace std::string_literals;
using namespace keys;
using testing::ProgramHarness;
using testing::TempDir;
using testing::textAt;
using testing::trimmedRow;
using testing::typed;

// "line 1\r\n" to "line N\r\n", or with another line end.
std::string numberedLines(int count, const std::string& end = "\r\n") {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + end;
    return text;
}

// The messages that a load may end with, by the text of their box.
enum class Told { nothing, tooLong, tooLarge, notText };

const std::string tooLongTitle = "   FILE TOO LONG TO SHOW WHOLE.";
const std::string notTextTitle = "   THIS IS NOT A TEXT FILE.";

// Which message was on the screen while the program waited, at any time
// during the run (the last one seen).
struct MessageWatch {
    Told told = Told::nothing;
    void watch(ProgramHarness& harness) {
        harness.keyboard.onWaitKeyPress = [this, &harness] {
            const Screen& screen = harness.screen();
            if (textAt(screen, 11, 27, 27) == notTextTitle) told = Told::notText;
            if (textAt(screen, 11, 27, 31) != tooLongTitle) return;
            told = textAt(screen, 12, 27, 27) == "It is larger than 8 MiB and" ? Told::tooLarge : Told::tooLong;
        };
    }
};

struct RoundTrip {
    const char* name;
    std::string bytesIn;
    std::vector<std::string> edit;  // keys in edit mode, between E and Esc; none: not edited
    std::string bytesOut;           // "": the save is refused and the file stays as it was
    Told told = Told::nothing;
    std::uint64_t sparseSize = 0;   // the file is grown to this size, sparse, ending in `tail`
    std::string tail = {};
};

void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

// Bytes compared without printing megabytes: where they first differ.
::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    const auto at = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end()).first - actual.begin();
    return ::testing::AssertionFailure() << actual.size() << " bytes, expected " << expected.size() << "; first difference at "
                                         << at << ": \"" << actual.substr(at, 40) << "\" for \""
                                         << expected.substr(at, 40) << "\"";
}

struct stat statusOf(const std::filesystem::path& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status;
}

const std::string line100 = std::string(90, 'p') + "0123456789";

class RoundTrips : public ::testing::TestWithParam<RoundTrip> {};

// Other files loads C:\IN.TXT, the keys edit it, Save Current name writes it back.
TEST_P(RoundTrips, FileInThroughTheProgramAndSavedOut) {
    const RoundTrip& c = GetParam();
    ProgramHarness harness;
    const auto path = harness.driveC / "IN.TXT";
    writeFile(path, c.bytesIn);
    if (c.sparseSize != 0) {
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(c.sparseSize)), 0);
        const auto at = static_cast<off_t>(c.sparseSize - c.tail.size());
        ASSERT_EQ(::pwrite(fd, c.tail.data(), c.tail.size(), at), static_cast<ssize_t>(c.tail.size()));
        ::close(fd);
    }
    const struct stat before = statusOf(path);
    MessageWatch message;
    message.watch(harness);
    std::vector<std::string> keys = std::vector<std::string>{"f", "o"} + typed("IN.TXT") + std::vector<std::string>{enter};
    if (c.told != Told::nothing) keys.push_back("x");
    if (!c.edit.empty()) keys = keys + std::vector<std::string>{"e"} + c.edit + std::vector<std::string>{escape};
    harness.pastTitleScreen().type(keys + std::vector<std::string>{"s", "c"});
    ASSERT_FALSE(harness.run());

    EXPECT_TRUE(harness.keyboard.scriptDone()) << harness.dump();
    EXPECT_EQ(message.told, c.told);
    const bool refused = c.bytesOut.empty() && !c.bytesIn.empty();
    if (refused) {
        // The write-error message, and the very file left as it was.
        EXPECT_EQ(textAt(harness.screen(), 11, 27, 33), "   UNABLE TO WRITE FILE TO DISK..") << harness.dump();
        EXPECT_EQ(harness.keyboard.beeps(), 1);
        const struct stat after = statusOf(path);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        if (c.sparseSize == 0) {
            EXPECT_TRUE(sameBytes(readFile(path), c.bytesIn));
        }
        return;
    }
    EXPECT_TRUE(sameBytes(readFile(path), c.bytesOut));
    EXPECT_EQ(harness.keyboard.beeps(), 0);
    EXPECT_FALSE(harness.program.state.modified) << "saved";
}

INSTANTIATE_TEST_SUITE_P(
    Load, RoundTrips,
    ::testing::Values(
        RoundTrip{"CR LF", "ONE\r\nTWO\r\n", {}, "ONE\r\nTWO\r\n"},
        RoundTrip{"LF alone is a Unix file", "ONE\nTWO\n", {}, "ONE\r\nTWO\r\n"},
        RoundTrip{"a Unix file edited", "ONE\nTWO\n", {down, "t"}, "ONE\r\ntWO\r\n"},
        RoundTrip{"a lone LF inside a CR LF file stays in its line", "A\r\nB\nC\r\n", {}, "A\r\nB\nC\r\n"},
        RoundTrip{"a CR inside a Unix file stays in its line", "A\nB\rC\n", {}, "A\r\nB\rC\r\n"},
        RoundTrip{"CR alone", "A\rB\r", {}, "A\r\nB\r\n"},
        RoundTrip{"Ctrl-Z ends the file", "A\r\nB\x1A" "C\r\n", {}, "A\r\nB\r\n"},
        RoundTrip{"127 bytes after a last Ctrl-Z are padding", "A\r\n\x1A" + std::string(127, '\0'), {}, "A\r\n"},
        // Not text: shown, never saved over, and told so whatever the file's length.
        RoundTrip{"128 bytes after Ctrl-Z", "A\r\n\x1A" + std::string(128, '\x1A'), {}, "", Told::notText},
        RoundTrip{"a NUL before the end", "A\0B\r\n"s, {}, "", Told::notText},
        RoundTrip{"a 3 MB program that stops at a Ctrl-Z", "MZ" + std::string(505, '\x90') + "\x1A" + std::string(3 << 20, 'x'),
                  {}, "", Told::notText},
        RoundTrip{"a long file with a NUL", numberedLines(100) + "\0"s, {}, "", Told::notText},
        RoundTrip{"no final line end", "A\r\nB", {}, "A\r\nB\r\n"},
        RoundTrip{"bytes 128 to 255 unchanged", "\x80\xB0\xDB\xFF\r\n", {}, "\x80\xB0\xDB\xFF\r\n"},
        RoundTrip{"a line of 100 characters kept whole", line100 + "\r\n", {}, line100 + "\r\n"},
        RoundTrip{"and after overwrite typing", line100 + "\r\n", {"X"}, "X" + line100.substr(1) + "\r\n"},
        RoundTrip{"and after Enter", line100 + "\r\n", {enter}, line100 + "\r\n"},
        RoundTrip{"and after Del", line100 + "\r\n", {del}, line100.substr(1) + "\r\n"},
        RoundTrip{"a line of blanks only", "   \r\nA\r\n", {}, "   \r\nA\r\n"},
        RoundTrip{"blank lines dropped", "A\r\n\r\n\r\nB\r\n", {}, "A\r\nB\r\n"},
        RoundTrip{"60 lines fit", numberedLines(60), {}, numberedLines(60)},
        // A long file: told, and every line saved back after the 60.
        RoundTrip{"61 lines", numberedLines(61), {}, numberedLines(61), Told::tooLong},
        RoundTrip{"100 lines ended by LF", numberedLines(100, "\n"), {}, numberedLines(100), Told::tooLong},
        RoundTrip{"a long file edited in its first line", numberedLines(100), {"L"}, "L" + numberedLines(100).substr(1),
                  Told::tooLong},
        RoundTrip{"Ctrl-D on line 62 pulls the tail up", numberedLines(100),
                  std::vector<std::string>(59, down) + std::vector<std::string>{ctrlD, ctrlD},
                  numberedLines(59) + numberedLines(100).substr(numberedLines(61).size()), Told::tooLong},
        RoundTrip{"past the 60 lines blank lines stay, but not at the very end",
                  numberedLines(60) + "\r\nline 62\r\n\r\n\r\nline 65\r\n\r\n\r\n", {},
                  numberedLines(60) + "\r\nline 62\r\n\r\n\r\nline 65\r\n", Told::tooLong},
        RoundTrip{"within them a blank line goes as in any document", "A\r\n\r\n" + numberedLines(60), {},
                  "A\r\n" + numberedLines(60), Told::tooLong},
        RoundTrip{"a 61st line that is blank is not written", numberedLines(60) + "\r\n", {}, numberedLines(60),
                  Told::tooLong},
        RoundTrip{"a line of 40000 characters is kept whole", std::string(40000, 'a') + "\r\nshort\r\n", {},
                  std::string(40000, 'a') + "\r\nshort\r\n"},
        RoundTrip{"8 MiB exactly is read whole", std::string(8 << 20, 'x'), {}, std::string(8 << 20, 'x') + "\r\n"},
        // Over 8 MiB: read in part, and never saved over.
        RoundTrip{"9 MiB without a line end", std::string(9 << 20, 'x'), {}, "", Told::tooLarge},
        RoundTrip{"1 GiB, sparse: its NULs make it no text", "HEAD\r\n", {}, "", Told::notText, std::uint64_t{1} << 30,
                  "TAIL\r\n"},
        RoundTrip{"9 MiB of lines: told it is too large, not too long", numberedLines(700000), {}, "",
                  Told::tooLarge},
        RoundTrip{"an empty file saves as zero bytes", "", {}, ""}),
    testing::CaseName{});

// The message comes over the loaded document, and the key that ends it is
// left to the menu bar. A file over 8 MiB says instead that it cannot be
// saved under its own name.
TEST(Load, ALongFileIsShownThenAnnounced) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> rows12to14;
    };
    const Case cases[] = {
        {"101 lines", numberedLines(101),
         {"Lines after the 60th are not", "shown; saving writes them back", "after the 60 lines you edit."}},
        {"over 8 MiB", numberedLines(101) + std::string(9 << 20, 'x'),
         {"It is larger than 8 MiB and", "cannot be saved under its own", "name; use Save, New name."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramHarness harness;
        writeFile(harness.driveC / "BIG.TXT", c.bytes);
        harness.pastTitleScreen().type(std::vector<std::string>{"f", "o"} + typed("BIG.TXT") + std::vector<std::string>{enter});
        ASSERT_FALSE(harness.run());
        const Screen& screen = harness.screen();
        EXPECT_EQ(trimmedRow(screen, 3), "line 1") << harness.dump();
        EXPECT_EQ(trimmedRow(screen, 24), "line 22");
        const std::vector<std::string> box = {tooLongTitle, c.rows12to14[0], c.rows12to14[1], c.rows12to14[2], "",
                                              "         <press any key>"};
        for (int row = 11; row <= 16; ++row) {
            std::string inBox = "  " + box[row - 11];
            inBox.resize(40, ' ');
            EXPECT_EQ(textAt(screen, row, 25, 40), inBox) << "row " << row << harness.dump();
        }
        EXPECT_EQ(textAt(screen, 10, 1, 7), "line 8 ") << "the document beside the box";
        EXPECT_EQ(testing::coloursAt(screen, 11, 27), (testing::Colours{0, 7}));
        EXPECT_FALSE(screen.cursor.visible);
        EXPECT_EQ(harness.keyboard.beeps(), 0);
        const TextBuffer& buffer = harness.program.buffer;
        EXPECT_EQ(buffer.line(overflowLine), "line 61");
        EXPECT_EQ(buffer.cell(overflowLine, 1), std::nullopt) << "the 61st line is not in the cells";
        ASSERT_EQ(buffer.tail().size(), c.name == std::string("101 lines") ? 40u : 41u);
        EXPECT_EQ(buffer.tail().line(0), "line 62");
    }
}

// What a long file keeps past its 60 lines is that file's: the window and
// Print never see it, the rescue writes it, and a load of another file or an
// untitled document leaves it behind.
TEST(Load, TheTailOfALongFileStaysWithThatFile) {
    const std::string sixty = numberedLines(60);
    struct Case {
        const char* name;
        std::vector<std::string> keys;  // after the long file's load and its message
        const char* savedAs;
        std::string saved;
    };
    const Case cases[] = {
        {"another file loaded", std::vector<std::string>{"f", "o"} + typed("SHORT.TXT") + std::vector<std::string>{enter, "s", "c"},
         "SHORT.TXT", "SHORT\r\n"},
        {"an untitled document (Delete answered N)", {"f", "d", "n", "s", "c"}, "UNTITLED.BAT", sixty},
        {"Save, New name", std::vector<std::string>{"s", "n"} + typed("COPY.TXT") + std::vector<std::string>{enter},
         "COPY.TXT", numberedLines(100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir port;
        ProgramHarness harness([&](DosSettings& s) { s.printer = (port / "LPT1").string(); });
        writeFile(harness.driveC / "LONG.TXT", numberedLines(100));
        writeFile(harness.driveC / "SHORT.TXT", "SHORT\r\n");
        harness.pastTitleScreen()
            .type(std::vector<std::string>{"f", "o"} + typed("LONG.TXT") + std::vector<std::string>{enter, "x", "f", "p"})
            .type(c.keys);
        ASSERT_FALSE(harness.run());
        EXPECT_EQ(readFile(port / "LPT1"), sixty) << "Print sees the 60 lines only";
        EXPECT_EQ(readFile(harness.driveC / c.savedAs), c.saved);
        EXPECT_EQ(readFile(harness.driveC / "LONG.TXT"), numberedLines(100));
    }
}

// A file read in part (over 8 MiB) or not text is never saved over, by any
// form of its name; under another name what was read is saved.
TEST(Load, AFileNotTakenWholeIsSavedOnlyUnderANewName) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string read;  // what the document holds of it, as a save writes it
    };
    const Case cases[] = {
        {"over 8 MiB", "HEAD\r\n" + std::string(9 << 20, 'x'), "HEAD\r\n" + std::string((8 << 20) - 6, 'x') + "\r\n"},
        {"not text", "MZ\r\n\0\0\x01\x02"s, "MZ\r\n\x01\x02\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramHarness harness;
        writeFile(harness.driveC / "BIG.TXT", c.bytes);
        const std::vector<std::string> errorDismissed = {"x"};
        harness.pastTitleScreen()
            .type(std::vector<std::string>{"f", "o"} + typed("BIG.TXT") + std::vector<std::string>{enter, "x", "s", "c"})
            .type(errorDismissed)
            .type(std::vector<std::string>{"s", "n"} + typed("c:\\big.txt") + std::vector<std::string>{enter})
            .type(errorDismissed)
            .type(std::vector<std::string>{"s", "n"} + typed("PART.TXT") + std::vector<std::string>{enter});
        ASSERT_FALSE(harness.run());
        EXPECT_TRUE(harness.keyboard.scriptDone());
        EXPECT_EQ(harness.keyboard.beeps(), 2);
        EXPECT_TRUE(sameBytes(readFile(harness.driveC / "BIG.TXT"), c.bytes));
        EXPECT_TRUE(sameBytes(readFile(harness.driveC / "PART.TXT"), c.read));
    }
}

// A COMSPEC of the test's own that notes the line it was given.
struct RecordingInterpreter {
    TempDir directory;
    std::filesystem::path path = directory / "record.sh";
    std::filesystem::path log = directory / "line.txt";
    RecordingInterpreter() {
        writeFile(path, "#!/bin/sh\nprintf '%s|%s' \"$1\" \"$2\" > \"" + log.string() + "\"\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
};

struct OfferCase {
    std::string letter;      // the File list's item
    std::string fileName;
    std::string hostName;
    std::string backupHostName;
    std::string commandLine;
};

const std::vector<OfferCase> offerCases = {
    {"c", "C:\\CONFIG.SYS", "CONFIG.SYS", "CONFIG.OLD", "COPY C:\\CONFIG.SYS  C:\\CONFIG.OLD"},
    {"a", "C:\\AUTOEXEC.BAT", "AUTOEXEC.BAT", "AUTOEXEC.OLD", "COPY C:\\AUTOEXEC.BAT C:\\AUTOEXEC.OLD"},
};

TEST(BackupOffer, YesHandsTheExactLineToTheInterpreter) {
    for (const OfferCase& c : offerCases) {
        SCOPED_TRACE(c.fileName);
        RecordingInterpreter interpreter;
        ProgramHarness harness([&](DosSettings& settings) { settings.comspec = interpreter.path; });
        writeFile(harness.driveC / c.hostName, "OLD\r\n");
        harness.pastTitleScreen().type({"f", c.letter, "Y", "k"});
        ASSERT_FALSE(harness.run());
        EXPECT_EQ(readFile(interpreter.log), "/C|" + c.commandLine);
        EXPECT_EQ(harness.program.buffer.line(firstDocumentLine), "OLD") << "then the file is read";
    }
}

TEST(BackupOffer, YesCopiesTheFileToItsBackupAndNoCopiesNothing) {
    for (const OfferCase& c : offerCases) {
        for (const std::string answer : {"y", "n"}) {
            SCOPED_TRACE(c.fileName + ", " + answer);
            ProgramHarness harness;
            writeFile(harness.driveC / c.hostName, "DEVICE=X\r\nFILES=30\r\n");
            std::vector<std::string> rows11to15;
            bool copyCompleteSeen = false;
            harness.keyboard.onWait = [&] {
                if (textAt(harness.screen(), 11, 27, 18) != "Before you modify ") return;
                for (int row = 11; row <= 15; ++row) rows11to15.push_back(trimmedRow(harness.screen(), row));
            };
            harness.keyboard.onWaitKeyPress = [&] {
                if (textAt(harness.screen(), 11, 27, 30) == "     COPY PROCEEDURE COMPLETE!") copyCompleteSeen = true;
            };
            harness.keyboard.idle(std::chrono::seconds(8));
            harness.type({"f", c.letter, answer});
            if (answer == "y") harness.keyboard.idle(std::chrono::seconds(10));  // the message goes by itself
            ASSERT_FALSE(harness.run());

            ASSERT_EQ(rows11to15.size(), 5u);
            const std::string backupName = "C:\\" + c.backupHostName;
            EXPECT_EQ(rows11to15[0], std::string(26, ' ') + "Before you modify " + c.fileName);
            EXPECT_EQ(rows11to15[2], std::string(26, ' ') + backupName + " for future use?");
            EXPECT_EQ(rows11to15[4], std::string(26, ' ') + "               Y/N");
            EXPECT_EQ(copyCompleteSeen, answer == "y");
            EXPECT_EQ(readFile(harness.driveC / c.backupHostName), answer == "y" ? "DEVICE=X\r\nFILES=30\r\n" : "<missing>");
            EXPECT_EQ(harness.program.buffer.line(3), "DEVICE=X");
            EXPECT_EQ(trimmedRow(harness.screen(), 4), "FILES=30") << harness.dump();
        }
    }
}

// A start-up file that does not exist yet: after the offer the load fails
// with ErrorCode::fileNotFound and the file-not-found question follows. A
// yes to the offer copies nothing, and the user is told so first.
TEST(BackupOffer, AMissingStartUpFileLeadsToTheFileNotFoundQuestion) {
    struct Case {
        const char* title;
        std::vector<std::string> keys;
        bool created;
    };
    const Case cases[] = {
        // The n of the offer is not the question's answer: it waits for y.
        {"offer answered n, then y", {"n", "y"}, true},
        {"offer answered n, then n", {"n", "n"}, false},
        // A y or n that dismissed the copy-failed message answers it.
        {"offer answered y, message dismissed by y", {"y", "y"}, true},
        {"offer answered y, message dismissed by n", {"y", "n"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ProgramHarness harness;
        harness.program.buffer.setLine(3, "OLD DOCUMENT");
        std::string question;
        std::vector<std::string> copyMessage;
        harness.keyboard.onWait = [&] {
            if (textAt(harness.screen(), 11, 27, 14) == "C:\\CONFIG.SYS ") question = trimmedRow(harness.screen(), 11);
        };
        harness.keyboard.onWaitKeyPress = [&] {
            if (textAt(harness.screen(), 11, 25, 40).find("COPY") == std::string::npos) return;
            for (int row = 11; row <= 15; ++row) copyMessage.push_back(trimmedRow(harness.screen(), row));
        };
        harness.pastTitleScreen().type(std::vector<std::string>{"f", "c"} + c.keys);
        ASSERT_FALSE(harness.run());
        EXPECT_TRUE(harness.keyboard.scriptDone());
        if (c.keys[0] == "n") {
            EXPECT_EQ(question, std::string(26, ' ') + "C:\\CONFIG.SYS File NOT found. Would") << "the question waited";
            EXPECT_TRUE(copyMessage.empty());
        } else {
            const std::string at27(26, ' ');
            EXPECT_EQ(copyMessage, (std::vector<std::string>{at27 + "   THE COPY HAS FAILED.", at27 + "C:\\CONFIG.OLD is not",
                                                             at27 + "a copy of C:\\CONFIG.SYS", "",
                                                             at27 + "    [press any key to continue]"}));
        }
        EXPECT_EQ(readFile(harness.driveC / "CONFIG.SYS"), c.created ? "" : "<missing>");
        EXPECT_EQ(harness.program.state.fileName, c.created ? "C:\\CONFIG.SYS" : "UNTITLED.BAT");
        EXPECT_EQ(harness.program.buffer.line(3), "") << "cleared before the open";
        EXPECT_EQ(harness.keyboard.beeps(), c.keys[0] == "y" ? 2 : 1) << "the failed copy's bell, then the question's";
    }
}

// An interpreter that cannot be started: the bell and the main screen, with
// the document neither cleared nor read, and still under its own name, so
// that a save cannot write it over the start-up file.
TEST(BackupOffer, AnInterpreterThatCannotStartLeavesTheDocumentAsItWas) {
    for (const bool saved : {false, true}) {
        SCOPED_TRACE(saved ? "then saved" : "at the main screen");
        ProgramHarness harness([](DosSettings& settings) { settings.comspec = "/nonexistent/command"; });
        writeFile(harness.driveC / "CONFIG.SYS", "FILES=30\r\n");
        writeFile(harness.driveC / "AUTOEXEC.BAT", "PATH C:\\DOS\r\n");
        harness.pastTitleScreen().type({"f", "a", "n", "f", "c", "y"});
        if (saved) harness.type({"s", "c"});
        ASSERT_FALSE(harness.run());
        EXPECT_EQ(harness.keyboard.beeps(), 1);
        EXPECT_EQ(harness.program.buffer.line(3), "PATH C:\\DOS");
        EXPECT_EQ(trimmedRow(harness.screen(), 3), "PATH C:\\DOS") << harness.dump();
        EXPECT_EQ(harness.program.state.fileName, "C:\\AUTOEXEC.BAT");
        EXPECT_EQ(readFile(harness.driveC / "CONFIG.OLD"), "<missing>");
        EXPECT_EQ(readFile(harness.driveC / "CONFIG.SYS"), "FILES=30\r\n");
        EXPECT_EQ(readFile(harness.driveC / "AUTOEXEC.BAT"), "PATH C:\\DOS\r\n");
        if (!saved) {
            EXPECT_EQ(trimmedRow(harness.screen(), 11), "") << "the main screen, not the box";
        }
    }
}

// A file that cannot be read leaves an empty document, which is no file's:
// a save after it writes UNTITLED.BAT, never an empty file over the one that
// failed or over the document loaded before.
TEST(Load, AFileThatCannotBeReadLeavesAnUntitledDocument) {
    ProgramHarness harness;
    writeFile(harness.driveC / "AUTOEXEC.BAT", "PATH C:\\DOS\r\n");
    std::filesystem::create_directory(harness.driveC / "DIR.BAT");
    harness.pastTitleScreen()
        .type({"f", "a", "n", "f", "o"})
        .type(typed("DIR.BAT"))
        .type({enter, "e"})
        .type(typed("NEW"))
        .type({escape, "s", "c"});
    ASSERT_FALSE(harness.run());
    EXPECT_EQ(harness.keyboard.beeps(), 1);
    EXPECT_EQ(harness.program.state.fileName, "UNTITLED.BAT");
    EXPECT_EQ(readFile(harness.driveC / "AUTOEXEC.BAT"), "PATH C:\\DOS\r\n");
    EXPECT_EQ(readFile(harness.driveC / "UNTITLED.BAT"), "NEW\r\n");
}

}  // namespace
}  // namespace kalventor
