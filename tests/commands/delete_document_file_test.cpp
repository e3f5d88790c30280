// Delete: the confirmation, each answer, and the failures that leave the
// document as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document_files.h"
#include "platform/keys.h"

namespace kalventor {
namespace {

using testing::Colours;
using testing::coloursAt;
using testing::nameDocumentAndKeepScreens;
using testing::ProgramHarness;
using testing::readFile;
using testing::rowText;
using testing::setDocument;
using testing::trimmedRow;
using testing::writeFile;

// Drives the whole program with typed keys through File and Delete, then looks at the drive, the
// document buffer and the screens. Each test writes its files to the harness's drive C, loads
// these two lines, names the document and runs the keys f and d followed by the answers. The keys
// here are buffer line numbers, and the tests find the lines on the same rows of the screen.
// Screens are copied while the program waits or beeps, because the confirmation and the messages
// are painted over before run() returns. The tests differ in which of file, name and lines
// survive.
const std::map<int, std::string> document{{3, "@ECHO OFF"}, {4, "PATH C:\\DOS"}};

// The screen's rows 10-12, columns 24-58.
std::vector<std::string> confirmationRows(const Screen& screen) {
    return {testing::textAt(screen, 10, 24, 35), testing::textAt(screen, 11, 24, 35), testing::textAt(screen, 12, 24, 35)};
}

TEST(Delete, YesErasesTheFileAndStartsAnUntitledDocument) {
    ProgramHarness harness;
    writeFile(harness.driveC / "START.BAT", "@ECHO OFF\r\nPATH C:\\DOS\r\n");
    writeFile(harness.driveC / "OTHER.BAT", "REM\r\n");
    setDocument(harness.program, document);
    std::vector<Screen> shown;
    nameDocumentAndKeepScreens(harness, "C:\\START.BAT", shown);
    harness.pastTitleScreen().type({"f", "d", "Y"});
    EXPECT_FALSE(harness.run());

    // The confirmation as it waited: its own rows over the document, black
    // on light grey, the cursor left hidden as the menus leave it.
    ASSERT_EQ(shown.size(), 4u);
    const Screen& asked = shown[2];
    EXPECT_EQ(confirmationRows(asked), (std::vector<std::string>{" Are you S U R E you want to erase ",
                                                                 "          C:\\START.BAT             ",
                                                                 "                Y/N                "}));
    for (int row = 10; row <= 12; ++row) {
        EXPECT_TRUE(testing::spanHasColours(asked, row, 24, 35, Colours{0, 7})) << "row " << row;
        // The columns on either side still have the document's colours, which fixes the box at
        // exactly 35 columns.
        EXPECT_EQ(coloursAt(asked, row, 23), (Colours{7, 0})) << "row " << row;
        EXPECT_EQ(coloursAt(asked, row, 59), (Colours{7, 0})) << "row " << row;
    }
    EXPECT_FALSE(asked.cursor.visible);

    EXPECT_EQ(readFile(harness.driveC / "START.BAT"), "<missing>");
    // Only the file named by the document may go; its neighbour has to be untouched.
    EXPECT_EQ(readFile(harness.driveC / "OTHER.BAT"), "REM\r\n");
    const Program& program = harness.program;
    EXPECT_EQ(program.state.fileName, "UNTITLED.BAT");
    EXPECT_EQ(program.state.activeMenu, 1);
    // The loop includes overflowLine itself, so no text may be left in that line either.
    for (int index = 1; index <= overflowLine; ++index) EXPECT_EQ(program.buffer.line(index), "") << index;
    EXPECT_EQ(trimmedRow(harness.screen(), 2), std::string(45, ' ') + "UNTITLED.BAT");
    EXPECT_EQ(trimmedRow(harness.screen(), 3), "") << harness.dump();
    // Row 11 held the file name in the confirmation, so an empty row shows that the box was
    // painted over.
    EXPECT_EQ(trimmedRow(harness.screen(), 11), "");
}

TEST(Delete, NoKeepsTheFileAndShowsTheLinesUnderTheUntitledName) {
    ProgramHarness harness;
    writeFile(harness.driveC / "START.BAT", "@ECHO OFF\r\nPATH C:\\DOS\r\n");
    setDocument(harness.program, document);
    // Fills the cells first, so that finding cell (3, 1) empty at the end proves that answering n
    // cleared it.
    harness.program.buffer.fillCellsFromAllLines();
    std::vector<Screen> shown;
    nameDocumentAndKeepScreens(harness, "C:\\START.BAT", shown);
    harness.pastTitleScreen().type({"f", "d", "x", keys::enter, keys::escape, "n"});
    EXPECT_FALSE(harness.run());

    // Each key that is no answer leaves the question waiting for another one: six keys typed give
    // seven screens.
    EXPECT_EQ(shown.size(), 7u) << "x, Enter and Esc are no answers";
    EXPECT_EQ(readFile(harness.driveC / "START.BAT"), "@ECHO OFF\r\nPATH C:\\DOS\r\n");
    const Program& program = harness.program;
    // The name is lost although the file and the lines are both kept.
    EXPECT_EQ(program.state.fileName, "UNTITLED.BAT");
    EXPECT_EQ(program.buffer.line(3), "@ECHO OFF");
    EXPECT_EQ(program.buffer.cell(3, 1), std::nullopt) << "the cells are emptied";
    EXPECT_EQ(trimmedRow(harness.screen(), 2), std::string(45, ' ') + "UNTITLED.BAT");
    EXPECT_EQ(trimmedRow(harness.screen(), 3), "@ECHO OFF") << harness.dump();
    EXPECT_EQ(trimmedRow(harness.screen(), 4), "PATH C:\\DOS");
    EXPECT_EQ(trimmedRow(harness.screen(), 10), "");
}

// A document never saved has no file: the file-not-found question follows,
// and whatever the answer the document has not been emptied.
TEST(Delete, YesOnAFileNeverSavedAsksWhetherToStartIt) {
    struct Case {
        const char* answer;
        const char* fileAfter;
    };
    // Answering y creates the file empty, without the document's lines; n creates nothing.
    // readFile() gives "<missing>" for a file that is not there, which keeps the two results
    // apart.
    for (const Case c : {Case{"y", ""}, Case{"n", "<missing>"}}) {
        SCOPED_TRACE(c.answer);
        ProgramHarness harness;
        setDocument(harness.program, document);
        std::vector<Screen> shown;
        nameDocumentAndKeepScreens(harness, "UNTITLED.BAT", shown);
        harness.pastTitleScreen().type({"f", "d", "y", c.answer});
        EXPECT_FALSE(harness.run());

        ASSERT_EQ(shown.size(), 5u);
        // shown[3] is the screen waiting for the fourth key, the answer to the second question.
        EXPECT_EQ(trimmedRow(shown[3], 11), std::string(26, ' ') + "UNTITLED.BAT File NOT found. Would");
        EXPECT_EQ(trimmedRow(shown[3], 13), std::string(26, ' ') + "UNTITLED.BAT ?");
        EXPECT_EQ(harness.keyboard.beeps(), 1);
        EXPECT_EQ(readFile(harness.driveC / "UNTITLED.BAT"), c.fileAfter);
        EXPECT_EQ(harness.program.buffer.line(3), "@ECHO OFF");
        EXPECT_EQ(harness.program.buffer.line(4), "PATH C:\\DOS");
        EXPECT_EQ(trimmedRow(harness.screen(), 3), "@ECHO OFF") << harness.dump();
    }
}

TEST(Delete, AReadOnlyFileStaysAndSoDoesTheDocument) {
    ProgramHarness harness;
    writeFile(harness.driveC / "START.BAT", "@ECHO OFF\r\n");
    ::chmod((harness.driveC / "START.BAT").c_str(), 0444);
    setDocument(harness.program, document);
    std::vector<Screen> shown;
    nameDocumentAndKeepScreens(harness, "C:\\START.BAT", shown);
    std::vector<Screen> atBell;
    // The box is gone by the end of the run, so the screen is copied at the moment of the beep.
    harness.keyboard.onBeep = [&] { atBell.push_back(harness.screen()); };
    harness.pastTitleScreen().type({"f", "d", "y"});
    EXPECT_FALSE(harness.run());

    // The host removes a file by the rights on its directory, not by the file's own mode. Keeping
    // a read-only file is thus the program's doing, as DOS would refuse to delete it.
    EXPECT_EQ(readFile(harness.driveC / "START.BAT"), "@ECHO OFF\r\n");
    ASSERT_EQ(atBell.size(), 1u);
    // The box is drawn with no message in it: 40 blanks from the 25th character on, in the box's
    // colours.
    EXPECT_EQ(rowText(atBell[0], 13).substr(24, 40), std::string(40, ' ')) << "the bare box";
    EXPECT_EQ(coloursAt(atBell[0], 13, 25), (Colours{0, 7}));
    // Unlike the answer n, a failed delete keeps the document's name.
    EXPECT_EQ(harness.program.state.fileName, "C:\\START.BAT");
    EXPECT_EQ(harness.program.buffer.line(3), "@ECHO OFF");
    EXPECT_EQ(trimmedRow(harness.screen(), 3), "@ECHO OFF") << harness.dump();
    EXPECT_EQ(coloursAt(harness.screen(), 13, 25), (Colours{7, 0})) << "the main screen painted over the box";
}

// A New name such as *.BAT that failed stays in fileName. It names no file
// of the document's: Delete must not take every .BAT file with it.
TEST(Delete, ANameWithWildcardsIsABadFileNameAndNothingIsDeleted) {
    // Both wildcards are tried. Each pattern would match START.BAT, and *.BAT would match
    // OTHER.BAT as well.
    for (const std::string name : {"*.BAT", "C:\\START.?AT"}) {
        SCOPED_TRACE(name);
        ProgramHarness harness;
        writeFile(harness.driveC / "START.BAT", "@ECHO OFF\r\n");
        writeFile(harness.driveC / "OTHER.BAT", "REM\r\n");
        setDocument(harness.program, document);
        std::vector<Screen> shown;
        nameDocumentAndKeepScreens(harness, name, shown);
        std::vector<Screen> atKeyPress;
        harness.keyboard.onKeyPressWait = [&] { atKeyPress.push_back(harness.screen()); };
        // The y confirms the delete, and the k is the key press that the error message waits for.
        harness.pastTitleScreen().type({"f", "d", "y", "k"});
        EXPECT_FALSE(harness.run());

        EXPECT_EQ(readFile(harness.driveC / "START.BAT"), "@ECHO OFF\r\n");
        EXPECT_EQ(readFile(harness.driveC / "OTHER.BAT"), "REM\r\n");
        // The message is on the second of the two screens copied at a key press wait.
        ASSERT_EQ(atKeyPress.size(), 2u);
        EXPECT_EQ(trimmedRow(atKeyPress[1], 11), std::string(26, ' ') + "   BAD FILE NAME......");
        EXPECT_EQ(harness.keyboard.beeps(), 1);
        // Then an untitled document; the failure came before the document
        // was emptied.
        EXPECT_EQ(harness.program.state.fileName, "UNTITLED.BAT");
        // The name is reset but the lines stay, in the buffer and on the screen.
        EXPECT_EQ(harness.program.buffer.line(3), "@ECHO OFF");
        EXPECT_EQ(trimmedRow(harness.screen(), 3), "@ECHO OFF") << harness.dump();
    }
}

}  // namespace
}  // namespace kalventor
