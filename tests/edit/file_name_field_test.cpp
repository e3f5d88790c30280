// The file-name field on row 2: its keys, its text, and where Enter and Esc
// go from the File and the Save menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "case_names.h"
#include "host_files.h"
#include "platform/keys.h"
#include "program_harness.h"
#include "view/menu_tables.h"

namespace kalventor {
namespace {

using testing::readFile;
using testing::writeFile;
using namespace keys;
using testing::ProgramHarness;
using testing::textAt;
using testing::trimmedRow;
using testing::typed;

// Makes a key list that can be joined to others. A count above the width of the field tests its
// edge: times(60, right) sends more than the 50 steps from column 30 to column 80.
std::vector<std::string> times(int count, const std::string& key) { return std::vector<std::string>(count, key); }

// Both lists are typed at the menu bar and leave the program waiting in the field. They differ in
// what Enter does there: read a file after this one, write the document after newName.
const std::vector<std::string> otherFiles = {"f", "o"};
const std::vector<std::string> newName = {"s", "n"};

// One run of keys in the field and the state it must leave. The keys that open the field are not
// part of a case; the test puts them in front.
struct FieldCase {
    const char* name;
    std::vector<std::string> keys;  // in the field
    std::string text;               // entry 2 afterwards
    // Screen column from 30 to 80: 30 plus the characters left of the cursor, so 35 after "A.BAT".
    // In a full field it stays at 80.
    int cursorColumn;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FieldCase. Without it a failing case is printed as raw bytes.
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

// Exactly fills the field, since columns 30 to 80 are 51 cells.
const std::string fiftyOne = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxy";  // 51 characters

class FieldKeys : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldKeys, EditTheNameWithinColumns30To80) {
    const FieldCase& c = GetParam();
    ProgramHarness harness;
    // Set before the run so that a key which reaches the document instead of the field shows up as
    // a changed entry 3.
    harness.program.buffer.setLine(3, "document");
    harness.pastTitleScreen().type(otherFiles + c.keys);
    ASSERT_FALSE(harness.run());
    const Program& program = harness.program;
    EXPECT_EQ(program.buffer.line(fieldLine), c.text);
    EXPECT_EQ(program.window.cursorColumn, c.cursorColumn);
    EXPECT_EQ(harness.screen().cursor, (Cursor{2, c.cursorColumn, true, 7}));
    std::string shown = c.text;
    // Padding to the full width makes the comparison cover the cells after the text too: "AC" must
    // be followed by 49 blanks, with nothing left of "ABC".
    shown.resize(51, ' ');
    EXPECT_EQ(textAt(harness.screen(), 2, 30, 51), shown) << harness.dump();
    EXPECT_EQ(program.buffer.line(3), "document") << "the document is not touched";
    // No case presses Enter, so the typed text must not become the name of the document.
    EXPECT_EQ(program.state.fileName, "UNTITLED.BAT");
}

// Two cases traced. With 54 characters typed, 51 fill the field and the cursor stays at 80, where
// 1, 2 and 3 replace each other, leaving the first 50 and a 3. After "ABC" the cursor is at 33;
// Left moves it to 32, Backspace blanks the B and stops at 31, and Del pulls the C into the gap,
// giving "AC" with the cursor at 31.
INSTANTIATE_TEST_SUITE_P(
    Field, FieldKeys,
    ::testing::Values(
        FieldCase{"typing goes from column 30", typed("A.BAT"), "A.BAT", 35},
        FieldCase{"Left stops at column 30", {"A", left, left, left}, "A", 30},
        FieldCase{"Right stops at column 80", times(60, right), "", 80},
        FieldCase{"Home goes to column 30", {"A", "B", home}, "AB", 30},
        FieldCase{"End goes after the text", {"A", "B", home, end}, "AB", 32},
        FieldCase{"leading blanks are kept", typed("  X"), "  X", 33},
        FieldCase{"the 51st character fills column 80 and later ones replace it", typed(fiftyOne + "123"),
                  fiftyOne.substr(0, 50) + "3", 80},
        FieldCase{"insert into a full field pushes column 80 out", typed(fiftyOne) + std::vector<std::string>{home, insert, "!"},
                  "!" + fiftyOne.substr(0, 50), 31},
        FieldCase{"Backspace blanks, Del closes the gap", typed("ABC") + std::vector<std::string>{left, backspace, del}, "AC", 31},
        FieldCase{"the keys of many lines do nothing", {"A", up, down, pageUp, pageDown, ctrlD, tab}, "A", 31},
        FieldCase{"Ctrl-Z and Ctrl-J are not typed", {"A", "\x1a", "\n", "B"}, "AB", 32}),
    testing::CaseName{});

TEST(Field, OpensEmptyInOverwriteModeWhateverWasTypedBefore) {
    ProgramHarness harness;
    // The first visit leaves both text and insert mode behind, so the second opening has something
    // to reset.
    harness.pastTitleScreen().type(otherFiles + typed("OLD") + std::vector<std::string>{insert, escape} + otherFiles);
    ASSERT_FALSE(harness.run());
    const Screen& screen = harness.screen();
    // 19 blanks and the 10 characters of the label take columns 1 to 29, which puts the field at
    // 30; with its 51 cells the row is 80 wide.
    EXPECT_EQ(testing::rowText(screen, 2), std::string(19, ' ') + "FILE NAME:" + std::string(51, ' ')) << harness.dump();
    EXPECT_EQ(testing::coloursAt(screen, 2, 20), (testing::Colours{7, 0}));
    EXPECT_EQ(screen.cursor, (Cursor{2, 30, true, 7}));
    EXPECT_FALSE(harness.program.state.insertMode);
    EXPECT_EQ(harness.program.buffer.line(fieldLine), "");
    // An unset cell, not a blank: opening empties the entry instead of filling it with spaces.
    EXPECT_EQ(harness.program.buffer.cell(fieldLine, 30), std::nullopt);
}

TEST(Field, EscKeepsTheFileNameAndGoesBackToTheMenuBar) {
    ProgramHarness harness;
    std::ofstream(harness.driveC / "KEEP.BAT", std::ios::binary) << "ECHO KEEP\r\n";
    // Enter loads the file and returns to the menu bar, so the same two keys open the field again.
    // Only then is there a loaded name and document for Esc to leave alone.
    harness.pastTitleScreen().type(otherFiles + typed("C:\\KEEP.BAT") + std::vector<std::string>{enter} + otherFiles +
                                   typed("NEW.TXT") + std::vector<std::string>{escape});
    ASSERT_FALSE(harness.run());
    EXPECT_EQ(harness.program.state.fileName, "C:\\KEEP.BAT");
    EXPECT_EQ(harness.program.buffer.line(fieldLine), "NEW.TXT") << "the typed text stays until the field opens again";
    EXPECT_EQ(harness.program.buffer.line(3), "ECHO KEEP");
    EXPECT_FALSE(harness.screen().cursor.visible) << "the menu bar" << harness.dump();
    // The offset counts from 0, so the blank is in column 46 and the name starts in column 47: the
    // row shows the document's name again, not the field.
    EXPECT_EQ(trimmedRow(harness.screen(), 2).find(" C:\\KEEP.BAT"), 45u);
}

// Other files reads the typed name, as typed; a start-up file named here is
// read without the backup offer.
TEST(Field, EnterInTheFileMenuReadsTheNameAsTyped) {
    for (const std::string name : {"c:\\Other.Bat", "C:\\CONFIG.SYS"}) {
        SCOPED_TRACE(name);
        ProgramHarness harness;
        // Both files exist in each pass, so reading the wrong one shows in row 3. The first name
        // differs from the host file in case and must still find it.
        std::ofstream(harness.driveC / "OTHER.BAT", std::ios::binary) << "ECHO OTHER\r\n";
        std::ofstream(harness.driveC / "CONFIG.SYS", std::ios::binary) << "FILES=30\r\n";
        harness.pastTitleScreen().type(otherFiles + typed(name + "  ") + std::vector<std::string>{enter});
        ASSERT_FALSE(harness.run());
        EXPECT_EQ(harness.program.state.fileName, name) << "trailing blanks dropped, the case kept";
        EXPECT_EQ(trimmedRow(harness.screen(), 3), name == "C:\\CONFIG.SYS" ? "FILES=30" : "ECHO OTHER") << harness.dump();
        EXPECT_NE(trimmedRow(harness.screen(), 2).find(" " + name), std::string::npos);
        EXPECT_EQ(readFile(harness.driveC / "CONFIG.OLD"), "<missing>") << "no backup offer";
        EXPECT_EQ(harness.keyboard.beeps(), 0);
    }
}

// New name writes under the name exactly as typed, leading blanks included.
TEST(Field, EnterInTheSaveMenuWritesTheNameAsTyped) {
    ProgramHarness harness;
    harness.program.buffer.setLine(3, "ECHO NEW");
    harness.pastTitleScreen().type(newName + typed("  new.bat   ") + std::vector<std::string>{enter});
    ASSERT_FALSE(harness.run());
    // Only the trailing blanks go. The program keeps the typed case, while the file on the host
    // gets capitals.
    EXPECT_EQ(harness.program.state.fileName, "  new.bat");
    // The file holds entry 3 and its CR LF alone; the name typed into entry 2 is not written with
    // the document.
    EXPECT_EQ(readFile(harness.driveC / "  NEW.BAT"), "ECHO NEW\r\n") << "a new name is made upper case, as DOS does";
}

// An empty field passes an empty name on: the read fails (bare box, bell,
// the document emptied), the write fails (the write-error message).
TEST(Field, AnEmptyNameFailsInTheReadOrTheWrite) {
    ProgramHarness reading;
    reading.program.buffer.setLine(3, "gone");
    reading.pastTitleScreen().type(otherFiles + std::vector<std::string>{enter});
    ASSERT_FALSE(reading.run());
    EXPECT_EQ(reading.keyboard.beeps(), 1);
    EXPECT_EQ(reading.program.buffer.line(3), "");
    EXPECT_EQ(reading.program.state.fileName, "UNTITLED.BAT") << "the frame names an empty name so";

    ProgramHarness writing;
    writing.program.buffer.setLine(3, "kept");
    writing.pastTitleScreen().type(newName + std::vector<std::string>{enter});
    ASSERT_FALSE(writing.run());
    EXPECT_EQ(writing.keyboard.beeps(), 1);
    // The text starts in column 30, after 26 blanks and 3 more.
    EXPECT_EQ(trimmedRow(writing.screen(), 11), std::string(26, ' ') + "   UNABLE TO WRITE FILE TO DISK..");
    // Unlike the failed read above, a failed write must leave the document as it was.
    EXPECT_EQ(writing.program.buffer.line(3), "kept");
    // Looks at the whole drive, so a file created under any name would be noticed.
    EXPECT_TRUE(std::filesystem::is_empty(writing.driveC.path()));
}

}  // namespace
}  // namespace kalventor
