// F5's boot check: the document in memory checked as the file it is named
// for, a finding a row on pages of 20 in the help pages' colours, and the
// screen F5 was pressed on back as it was, the key that ends the pages taken.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "case_names.h"
#include "host_files.h"
#include "platform/keys.h"
#include "program_harness.h"

namespace kalventor {
namespace {

using testing::Colours;
using testing::ProgramHarness;
using testing::padded;
using testing::rowText;
using testing::typed;

// One whole key press held in one string, so it can stand as a single element in the key lists the
// tests type.
const std::string f5 = keys::extended(keys::scan::f5);

using Rows = std::vector<std::string>;  // a page's rows from row 3 on

// Row 1 alone decides. A page naming the wrong file still counts as a page, and then fails in
// expectPage, which compares the whole title.
bool isCheckPage(const Screen& screen) { return rowText(screen, 1).starts_with("BOOT CHECK OF "); }

// Every screen the program waited on, in order.
struct WaitScreens {
    // One entry for each wait, not for each different screen: a page waited on twice would be
    // there twice, and the page counts of the tests would fail.
    std::vector<Screen> screens;
    void watch(ProgramHarness& harness) {
        // The lambda holds the addresses of this object and of the harness, so both must stay in
        // place until run() has returned. The screen is copied at each wait, as the next key
        // changes it.
        harness.keyboard.onWait = [this, &harness] { screens.push_back(harness.screen()); };
    }
    std::vector<Screen> pages() const {
        std::vector<Screen> found;
        for (const Screen& screen : screens)
            if (isCheckPage(screen)) found.push_back(screen);
        return found;
    }
    // The screens just before the first page and just after the last.
    std::pair<Screen, Screen> around() const {
        // With the waits editor, page, page, editor, first stops at 1 and last at 3, so entries 0
        // and 3 are returned.
        std::size_t first = 0;
        while (first < screens.size() && !isCheckPage(screens[first])) ++first;
        // Takes the unbroken run of pages that starts at first. A page shown again later is not
        // looked at here, but pages() would still count it.
        std::size_t last = first;
        while (last < screens.size() && isCheckPage(screens[last])) ++last;
        // Without any page both indexes reach screens.size(), so this test covers that case too,
        // besides a page that was the first or the last screen waited on. It also keeps first - 1
        // from wrapping round.
        if (first == 0 || last == screens.size()) throw std::logic_error("no screen around the pages");
        return {screens[first - 1], screens[last]};
    }
};

// Checks all rows, the empty ones too, so text left from the screen below or from a fuller page
// before it is found. The file name is the one in the title, and where tells the failing page in
// the messages.
void expectPage(const Screen& screen, const std::string& fileName, const Rows& rows, const std::string& where) {
    for (int row = 1; row <= Screen::rows; ++row) {
        std::string expected;
        if (row == 1) expected = "BOOT CHECK OF " + fileName;
        // rows[0] belongs on row 3. A full page of 20 findings ends on row 22, and rows 2, 23 and
        // 24 stay blank.
        if (row >= 3 && row - 3 < static_cast<int>(rows.size())) expected = rows[row - 3];
        if (row == 25) expected = "press any key to continue";
        EXPECT_EQ(rowText(screen, row), padded(expected)) << where << ", row " << row;
        // Light grey on black over the full width, so blank cells must have been painted as well.
        EXPECT_TRUE(testing::spanHasColours(screen, row, 1, Screen::columns, Colours{7, 0})) << where << ", row " << row;
    }
    EXPECT_FALSE(screen.cursor.visible) << where;
}

// The ASSERT leaves this function at the first cell that differs, so one pair of dumps is printed
// instead of one for each cell. The caller goes on, and the cursors are not compared then.
void expectSameScreen(const Screen& before, const Screen& after) {
    for (int row = 1; row <= Screen::rows; ++row)
        for (int column = 1; column <= Screen::columns; ++column)
            ASSERT_EQ(before.at(row, column), after.at(row, column))
                << "row " << row << ", column " << column << "\nbefore:\n"
                << testing::dump(before, true) << "after:\n"
                << testing::dump(after, true);
    EXPECT_EQ(before.cursor, after.cursor);
}

// Opens the File list, chooses Other files and enters the name. What to do with the loaded file is
// left to the keys the caller adds.
std::vector<std::string> otherFile(const std::string& name) {
    return std::vector<std::string>{"f", "o"} + typed(name) + std::vector<std::string>{keys::enter};
}

struct PageCase {
    const char* name;
    // Keys are paths relative to the folder that stands for C:, with forward slashes. The texts
    // are written before the run and compared with the drive after it.
    std::map<std::string, std::string> drive;  // the files of C:, the document's among them
    const char* document;                      // loaded by Other files
    std::vector<std::string> edit;             // typed in the editor before F5
    // Its size is also the number of keys typed to get through the pages.
    std::vector<Rows> pages;
};

// GoogleTest calls this to print the parameter of a failing case; without it the message would
// show the bytes of the struct.
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

// 25 programs that are nowhere, with an empty line after the tenth.
std::string missingPrograms() {
    std::string text;
    for (int i = 1; i <= 25; ++i) text += (i == 11 ? "\r\nPROG" : "PROG") + std::to_string(i) + "\r\n";
    return text;
}
std::vector<Rows> missingProgramPages() {
    std::vector<Rows> pages(2);
    for (int i = 1; i <= 25; ++i) {
        const std::string n = std::to_string(i);
        // PROG20 is the last of the first page, with line number 21, and PROG21 opens the second
        // with 22. A check that skipped empty lines in its count would be one short from PROG11
        // on.
        pages[i <= 20 ? 0 : 1].push_back("line " + std::to_string(i <= 10 ? i : i + 1) +
                                         ": error: Bad command or file name: PROG" + n + " (looked for in C:\\)");
    }
    return pages;
}

const std::string deepDriver = "DEVICE=C:\\DRIVERS\\NETWORK\\ADAPTERS\\VENDOR\\MODELS\\CARD0001\\DRIVER.SYS";

class BootCheckPages : public ::testing::TestWithParam<PageCase> {};

TEST_P(BootCheckPages, ShowTheFindingsOfTheDocumentInMemory) {
    const PageCase& c = GetParam();
    ProgramHarness harness;
    for (const auto& [name, text] : c.drive) testing::writeFile(harness.driveC / name, text);
    WaitScreens waits;
    waits.watch(harness);
    // The e goes into the editor even where nothing is typed there, so F5 is pressed in the editor
    // in all these cases.
    std::vector<std::string> keys = otherFile(c.document) + std::vector<std::string>{"e"} + c.edit + std::vector{f5};
    for (std::size_t i = 0; i < c.pages.size(); ++i) keys.push_back("x");
    harness.pastTitleScreen().type(keys);
    ASSERT_FALSE(harness.run());

    const auto pages = waits.pages();
    // Must stop the test on a wrong count, as the loop below uses the same index for both lists.
    ASSERT_EQ(pages.size(), c.pages.size()) << harness.dump();
    for (std::size_t i = 0; i < pages.size(); ++i)
        expectPage(pages[i], c.document, c.pages[i], "page " + std::to_string(i + 1));
    EXPECT_FALSE(isCheckPage(harness.screen())) << "a key after the last page ends them";
    // In the first case the driver typed in the editor is reported although CONFIG.SYS on the
    // drive still lacks it: the findings can't have come from the file.
    for (const auto& [name, text] : c.drive)
        EXPECT_EQ(testing::readFile(harness.driveC / name), text) << name << ": the check writes nothing";
}

INSTANTIATE_TEST_SUITE_P(
    BootCheck, BootCheckPages,
    ::testing::Values(
        PageCase{"a driver typed in the editor and missing on the drive, and a warning",
                 {{"COMMAND.COM", ""}, {"DOS/HIMEM.SYS", ""}, {"CONFIG.SYS", "DEVICE=C:\\DOS\\HIMEM.SYS\r\n"}},
                 "CONFIG.SYS",
                 std::vector<std::string>{keys::down} + typed("DEVICE=C:\\DOS\\EMM386.EXE") +
                     std::vector<std::string>{keys::enter} + typed("DOS=UMB"),
                 {{"line 2: error: Bad or missing C:\\DOS\\EMM386.EXE",
                   "line 3: warning: DOS=UMB, but no upper memory provider is loaded (EMM386.EXE NOEMS or RAM, "}}},
        PageCase{"no problems", {{"COMMAND.COM", ""}, {"CONFIG.SYS", "FILES=30\r\n"}}, "CONFIG.SYS", {}, {{"No problems found."}}},
        PageCase{"a finding about the whole file, and one cut at column 80",
                 {{"CONFIG.SYS", deepDriver + "\r\n"}},
                 "CONFIG.SYS",
                 {},
                 {{"error: Bad or missing Command Interpreter C:\\COMMAND.COM",
                   "line 1: error: Bad or missing C:\\DRIVERS\\NETWORK\\ADAPTERS\\VENDOR\\MODELS\\CARD0001\\DRIVER.S"}}},
        PageCase{"more than 20 findings on a second page, lines numbered as the editor shows them",
                 {{"GAMES.BAT", missingPrograms()}},
                 "GAMES.BAT",
                 {},
                 missingProgramPages()},
        PageCase{"a long file: the lines past the 60 shown are checked too, numbered as in the file",
                 {{"GAMES.BAT", [] {
                       std::string text;
                       for (int i = 1; i <= 63; ++i) text += "REM\r\n";
                       return text + "PROG64\r\n";
                   }()}},
                 "GAMES.BAT",
                 {},
                 {{"line 64: error: Bad command or file name: PROG64 (looked for in C:\\)"}}},
        PageCase{"a file that is neither a CONFIG.SYS nor a batch file",
                 {{"README.TXT", "DEVICE=C:\\MISSING.SYS\r\n"}},
                 "README.TXT",
                 {},
                 {{"Nothing to check: the boot check reads CONFIG.SYS, FDCONFIG.SYS and .BAT files."}}}),
    testing::CaseName{});

// The cursor stood on line 2 after its text, in insert mode; the key that
// ends the page is not typed, the next one is, at the cursor.
TEST(BootCheckPage, TheEditorComesBackAsItWasLeft) {
    ProgramHarness harness;
    testing::writeFile(harness.driveC / "COMMAND.COM", "");
    testing::writeFile(harness.driveC / "CONFIG.SYS", "FILES=30\r\nDEVICE=C:\\MISSING.SYS\r\n");
    WaitScreens waits;
    waits.watch(harness);
    harness.pastTitleScreen().type(otherFile("CONFIG.SYS") +
                                   std::vector<std::string>{"e", keys::down, keys::end, keys::insert, f5, "z", "y"});
    ASSERT_FALSE(harness.run());

    ASSERT_EQ(waits.pages().size(), 1u) << harness.dump();
    EXPECT_EQ(rowText(waits.pages()[0], 3), padded("line 2: error: Bad or missing C:\\MISSING.SYS"));
    // before is the editor waiting for F5 and after is the editor waiting for the y, so the y is
    // not yet on either screen.
    const auto [before, after] = waits.around();
    expectSameScreen(before, after);
    EXPECT_TRUE(after.cursor.visible);
    // The z that ended the page is missing from the text. The line had 21 characters and End put
    // the cursor in column 22, so the y goes there and the cursor moves to 23.
    EXPECT_EQ(harness.program.buffer.line(firstDocumentLine + 1), "DEVICE=C:\\MISSING.SYSy");
    EXPECT_EQ(harness.program.window.cursorColumn, 23);
    EXPECT_EQ(testing::textAt(harness.screen(), 1, 66, 9), "Insert ON");
}

// The key that ends the page would open the File list; a key typed before
// the page appeared does not end it.
TEST(BootCheckPage, TheMenuBarComesBackAsItWasLeft) {
    ProgramHarness harness;
    testing::writeFile(harness.driveC / "AUTOEXEC.BAT", "@ECHO OFF\r\nMOUSE\r\n");
    WaitScreens waits;
    waits.watch(harness);
    harness.pastTitleScreen().type(otherFile("AUTOEXEC.BAT"));
    // F5 and h are both in the buffer before the page is drawn, while f is pressed as the program
    // waits. A page that took the h would be gone without having waited for the f.
    harness.keyboard.typeAhead({f5, "h"}).type({"f"});
    ASSERT_FALSE(harness.run());

    ASSERT_EQ(waits.pages().size(), 1u) << harness.dump();
    expectPage(waits.pages()[0], "AUTOEXEC.BAT",
               {"line 2: error: Bad command or file name: MOUSE (looked for in C:\\)"}, "the page");
    // Had the f reached the menu bar as well, the File list would be open on the second of these
    // screens.
    const auto [before, after] = waits.around();
    expectSameScreen(before, after);
    EXPECT_FALSE(harness.program.state.modified);
}

}  // namespace
}  // namespace kalventor
