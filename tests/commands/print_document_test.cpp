// Print: which entries reach the printer, the exact bytes it gets, and a
// printer that fails.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "document_files.h"

namespace kalventor {
namespace {

using testing::ProgramHarness;
using testing::readFile;
using testing::setDocument;
using testing::TempDir;
using testing::trimmedRow;

// Entries from..to holding their own index as text.
std::map<int, std::string> numbered(int from, int to, std::map<int, std::string> lines = {}) {
    // An index already in `lines` is overwritten and the others are kept, so numbered(22, 30,
    // numbered(3, 10)) holds 3 to 10 and 22 to 30 and leaves 11 to 21 absent.
    for (int index = from; index <= to; ++index) lines[index] = std::to_string(index);
    return lines;
}

// The document's first line is entry 3, so line n is entry n + 2 and the eighteenth line is entry
// 20. An index missing from `document` is an empty entry.
struct PrintCase {
    const char* name;
    std::map<int, std::string> document;
    std::string printed;  // "<missing>": no job was started at all
};

TEST(Print, SendsTheLinesUpToTheFirstEmptyOneAfterTheEighteenth) {
    const std::string line80(80, '=');
    // The third case shows both rules. Entries 4, 6 to 18 and 20 are empty but lie within the
    // first 18 lines, so they leave no gap in the output. Entry 23 is past them, so it ends the
    // job and entry 24 is not printed.
    const std::vector<PrintCase> cases{
        {"text in entries 3-10 only", numbered(3, 10), "3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n"},
        {"entries 3-10 and 22-30: the empty entry 21 ends it", numbered(22, 30, numbered(3, 10)),
         "3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n"},
        {"blanks among the first 18 lines are skipped, entry 20 too",
         {{3, "ECHO OFF"}, {5, "PROMPT $P$G"}, {19, "REM 19"}, {21, "REM 21"}, {22, "REM 22"}, {24, "REM 24"}},
         "ECHO OFF\r\nPROMPT $P$G\r\nREM 19\r\nREM 21\r\nREM 22\r\n"},
        {"an empty document", {}, "<missing>"},
        {"every entry full: the overflow entry is not printed", numbered(3, 63),
         "3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n12\r\n13\r\n14\r\n15\r\n16\r\n17\r\n18\r\n19\r\n20\r\n21\r\n"
         "22\r\n23\r\n24\r\n25\r\n26\r\n27\r\n28\r\n29\r\n30\r\n31\r\n32\r\n33\r\n34\r\n35\r\n36\r\n37\r\n38\r\n39\r\n"
         "40\r\n41\r\n42\r\n43\r\n44\r\n45\r\n46\r\n47\r\n48\r\n49\r\n50\r\n51\r\n52\r\n53\r\n54\r\n55\r\n56\r\n57\r\n"
         "58\r\n59\r\n60\r\n61\r\n62\r\n"},
        {"an 80-character line is followed by an empty one", {{3, line80}, {5, "REM"}},
         "================================================================================\r\n\r\nREM\r\n"},
    };
    for (const PrintCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir port;
        // The printer is a plain file in a fresh directory, so its content after the run is the
        // whole job, and its absence shows that no job was started.
        ProgramHarness harness([&](DosSettings& s) { s.printer = (port / "LPT1").string(); });
        setDocument(harness.program, c.document);
        harness.pastTitleScreen().type({"f", "p"});
        // The keys hold no Quit, so run() returns false with the program still waiting for a key.
        EXPECT_FALSE(harness.run());

        EXPECT_EQ(readFile(port / "LPT1"), c.printed);
        // Nothing is shown and nothing changes: the main screen with the
        // document as it was.
        EXPECT_EQ(harness.keyboard.beeps(), 0);
        EXPECT_EQ(harness.program.state.fileName, "UNTITLED.BAT");
        EXPECT_FALSE(harness.program.state.modified);
        for (const auto& [index, text] : c.document) EXPECT_EQ(harness.program.buffer.line(index), text);
        // Entry n is shown on screen row n here, so rows 3 and 12 sample the document; an absent
        // entry must leave its row blank.
        EXPECT_EQ(trimmedRow(harness.screen(), 3), c.document.contains(3) ? c.document.at(3) : "") << harness.dump();
        EXPECT_EQ(trimmedRow(harness.screen(), 12), c.document.contains(12) ? c.document.at(12) : "");
    }
}

TEST(Print, APrinterThatFailsIsReportedAndWhatWasPrintedStays) {
    struct FailCase {
        const char* name;
        std::string printer;  // "%" stands for the test's directory
        std::string printed;
    };
    // The first command copies its input to `got` before it fails, so both lines stay although the
    // job counts as failed. /dev/full can be opened but refuses what is written. The last two
    // printers do not write `got`, hence "<missing>".
    const std::vector<FailCase> cases{
        {"a print command that fails", "|cat > '%/got'; exit 1", "FILES=30\r\nBUFFERS=20\r\n"},
        {"a port that cannot be opened", "%/no-such-dir/LPT1", "<missing>"},
        {"a port that is full", "/dev/full", "<missing>"},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string printer = c.printer;
        // The first "%" is replaced by the directory; /dev/full has none and is used as it stands.
        if (const auto at = printer.find('%'); at != std::string::npos) printer.replace(at, 1, dir.path().string());
        ProgramHarness harness([&](DosSettings& s) { s.printer = printer; });
        setDocument(harness.program, {{3, "FILES=30"}, {4, "BUFFERS=20"}});
        std::vector<Screen> shownAtKeyPress;
        harness.keyboard.onKeyPressWait = [&] { shownAtKeyPress.push_back(harness.screen()); };
        // The "k" is the key that ends the message. Without it the run would stop there and the
        // main-screen checks below would fail.
        harness.pastTitleScreen().type({"f", "p", "k"});
        EXPECT_FALSE(harness.run());

        EXPECT_EQ(readFile(dir / "got"), c.printed);
        EXPECT_EQ(harness.keyboard.beeps(), 1);
        ASSERT_EQ(shownAtKeyPress.size(), 2u) << "the title screen's wait, then the message's";
        EXPECT_EQ(trimmedRow(shownAtKeyPress[1], 12), std::string(34, ' ') + "PRINTER NOT READY");
        EXPECT_EQ(trimmedRow(shownAtKeyPress[1], 15), std::string(36, ' ') + "press any key");
        // After the key, the main screen: the box is gone, the document shows.
        EXPECT_EQ(trimmedRow(harness.screen(), 3), "FILES=30") << harness.dump();
        EXPECT_EQ(trimmedRow(harness.screen(), 12), "");
        EXPECT_EQ(harness.program.buffer.line(4), "BUFFERS=20");
    }
}

}  // namespace
}  // namespace kalventor
