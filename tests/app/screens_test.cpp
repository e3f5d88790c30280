// The fixed screens of the application shell, cell by cell.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/title_screen.h"
#include "program_harness.h"
#include "view/frame.h"
#include "view/menu_tables.h"
#include "view/pull_down_drawing.h"

namespace kalventor {
namespace {

using namespace std::chrono_literals;
using testing::attributeGrid;
using testing::coloursAt;
using testing::Colours;
using testing::ProgramHarness;
using testing::padded;
using testing::rowText;
using testing::textAt;

// One string per screen row and one character per cell: g is blue on light grey, a dot light grey
// on black. The band grows by two cells to the left on each row from 5 to 20 and ends at column
// 40. Rows 11 and 13 run on to column 47 because their texts are in the same colours, and row 23
// is a text alone.
const std::vector<std::string> titleScreenColours{
    "................................................................................",
    "................................................................................",
    "................................................................................",
    "................................................................................",
    "......................................gg........................................",
    "....................................gggg........................................",
    "..................................gggggg........................................",
    "................................gggggggg........................................",
    "..............................gggggggggg........................................",
    "............................gggggggggggg........................................",
    "..........................ggggggggggggggggggggg.................................",
    "........................gggggggggggggggg........................................",
    "......................ggggggggggggggggggggggggg.................................",
    "....................gggggggggggggggggggg........................................",
    "..................gggggggggggggggggggggg........................................",
    "................gggggggggggggggggggggggg........................................",
    "..............gggggggggggggggggggggggggg........................................",
    "............gggggggggggggggggggggggggggg........................................",
    "..........gggggggggggggggggggggggggggggg........................................",
    "........gggggggggggggggggggggggggggggggg........................................",
    "................................................................................",
    "................................................................................",
    "..........................ggggggggggggggggggggggggggg...........................",
    "................................................................................",
    "................................................................................",
};

// Calls showTitleScreen directly, with a key already queued so that it does not have to wait out
// its time.
TEST(TitleScreen, IsTheBandAndThreeTextsInBlueOnLightGrey) {
    ProgramHarness harness;
    harness.keyboard.type({"k"});
    showTitleScreen(harness.program);

    // The picture is taken from the last presented screen, because harness.screen() already holds
    // the light grey that replaces it.
    const Screen& shown = harness.keyboard.lastPresented();
    // In an attribute byte the high digit is the background and the low digit the foreground, so
    // 0x71 is colour 1 on 7.
    EXPECT_EQ(attributeGrid(shown, {{0x07, '.'}, {0x71, 'g'}}), titleScreenColours) << testing::dump(shown, true);
    for (int row = 1; row <= Screen::rows; ++row) {
        std::string expected = padded("");
        // Offsets count from 0, so 29 is column 30. Each text is exactly as long as the stretch it
        // replaces, which keeps the row at 80 characters.
        if (row == 11) expected.replace(29, 18, "+/- KALVENTOR +/- ");
        if (row == 13) expected.replace(35, 12, "Version 1.0 ");
        if (row == 23) expected.replace(26, 27, " press any key to continue ");
        EXPECT_EQ(rowText(shown, row), expected) << "row " << row;
    }
    EXPECT_FALSE(shown.cursor.visible);

    // Afterwards the whole screen is light grey, and the key is still waiting.
    EXPECT_EQ(coloursAt(harness.screen(), 1, 80), (Colours{1, 7}));
    EXPECT_EQ(coloursAt(harness.screen(), 25, 1), (Colours{1, 7}));
    EXPECT_EQ(harness.console.pollKey(), "k");
}

// The screen must last for the shorter of the key's delay and 8000 ms.
TEST(TitleScreen, GivesWayAfterEightSecondsOrAtTheFirstKey) {
    struct Case {
        std::chrono::milliseconds keyAfter;
        std::chrono::milliseconds shownFor;
    };
    // 7999 and 8000 sit on either side of the limit, 0 is a key that is already there, and with
    // 60000 the time runs out long before the key.
    for (const Case c : {Case{0ms, 0ms}, Case{7999ms, 7999ms}, Case{8000ms, 8000ms}, Case{60000ms, 8000ms}}) {
        ProgramHarness harness;
        harness.keyboard.idle(c.keyAfter).type({"k"});
        showTitleScreen(harness.program);
        EXPECT_EQ(harness.keyboard.elapsed(), c.shownFor) << "key after " << c.keyAfter.count() << " ms";
    }
}

// Compares the frame right after the title screen, with File active, no file loaded and an empty
// document, first as text and then as colours.
TEST(MainScreen, RowsOneAndTwoCellByCell) {
    ProgramHarness harness;
    harness.pastTitleScreen();
    EXPECT_FALSE(harness.run());
    const Screen& screen = harness.screen();

    std::string bar = padded("");
    // The four titles of 8 characters fill columns 5-36 without a gap. Nothing is expected at
    // column 66, so the mode indicator must look blank in this state.
    bar.replace(4, 32, "  File    Edit    Save    Help  ");
    bar.replace(43, 17, "+/- KALVENTOR +/-");
    EXPECT_EQ(rowText(screen, 1), bar);
    // The name starts at column 46; the blank in column 45 belongs to the title and shows only in
    // the colours below.
    EXPECT_EQ(rowText(screen, 2), padded(std::string(45, ' ') + "UNTITLED.BAT"));
    // b: menu bar, h: highlighted title, t: product title and the grey
    // column 80 the title screen left, n: file name, .: light grey on black,
    // the key-letter boxes and the document.
    const std::vector<std::string> frame = attributeGrid(screen, {{0x70, 'b'}, {0x07, '.'}, {0x4f, 'h'}, {0x71, 't'}, {0x74, 'n'}});
    // File is highlighted across all 8 cells, its key-letter box included, while Edit, Save and
    // Help each show a two-cell box one column into the title, at 14, 22 and 30.
    EXPECT_EQ(frame[0], "bbbbhhhhhhhhb..bbbbbb..bbbbbb..bbbbbbbbbbbbtttttttttttttttttbbbbbbbbbbbbbbbbbbbt") << testing::dump(screen);
    // Fourteen cells from column 45: the 12 letters of UNTITLED.BAT and a blank on each side.
    EXPECT_EQ(frame[1], "............................................nnnnnnnnnnnnnn......................");
    for (int row = 3; row <= Screen::rows; ++row) {
        EXPECT_EQ(rowText(screen, row), padded("")) << "row " << row;
        EXPECT_EQ(frame[row - 1], std::string(80, '.')) << "row " << row;
    }
}

// What each list must show: its rows, the area and rule, the key-letter
// boxes and the highlight.
struct ListCase {
    std::string openKey;
    int titleColumn;
    std::vector<std::string> rows;  // rows 2.. of the list, from column c - 3
};

// Opens each list by its letter and checks it cell by cell. The texts are written out here and not
// taken from the menu tables, so a change to a table makes the test fail until both agree.
TEST(PullDown, EachListWithItsBoxesHighlightAndRule) {
    const std::vector<ListCase> lists{
        {"f", 5, {"     open", " Config.sys   ", " Autoexec.bat ", " Other files  ", " Print        ", " Undo         ",
                  " Delete       ", " Quit         "}},
        {"s", 21, {"   file as", " Current name ", " New name     "}},
        {"h", 29, {"    topic", " Config.sys   ", " Autoexec.bat ", " General      "}},
    };
    for (const ListCase& list : lists) {
        ProgramHarness harness;
        harness.pastTitleScreen().type({list.openKey});
        harness.run();
        const Screen& screen = harness.screen();
        const int left = list.titleColumn - 4;
        // The rows start at 2, so File's 8 texts end on row 9 and its rule is expected on row 10.
        const int last = 1 + static_cast<int>(list.rows.size());
        SCOPED_TRACE("list " + list.openKey + testing::dump(screen));

        for (int row = 2; row <= last; ++row) {
            // A blank margin, the text and blanks up to the list's width of 16.
            std::string expected = " " + list.rows[row - 2];
            expected.resize(16, ' ');
            if (row == 2) continue;  // the heading row also carries the file name further right
            EXPECT_EQ(textAt(screen, row, left, 16), expected) << "row " << row;
            // A list that has just been opened highlights its first item, on row 3.
            const Colours item = row == 3 ? Colours{15, 4} : Colours{0, 7};
            EXPECT_EQ(coloursAt(screen, row, left), (Colours{0, 7}));
            // The item text starts at left + 1 with a blank and its letter, and those two cells
            // are the box. On row 3 the highlight has been written over it.
            EXPECT_EQ(coloursAt(screen, row, left + 1), row == 3 ? item : (Colours{7, 0})) << "box, row " << row;
            EXPECT_EQ(coloursAt(screen, row, left + 2), row == 3 ? item : (Colours{7, 0})) << "box, row " << row;
            // Twelve cells from left + 3 finish the 14-character item at left + 14; the margin
            // after it is not part of the highlight.
            EXPECT_TRUE(testing::spanHasColours(screen, row, left + 3, 12, item)) << "row " << row;
        }
        // Only the heading's own length is compared, because row 2 also belongs to the file name.
        EXPECT_EQ(textAt(screen, 2, left, 1 + static_cast<int>(list.rows[0].size())), " " + list.rows[0]);
        // The default name's title starts at column 45, right of even the Help list's last column,
        // 40, so the heading keeps the list's colours throughout.
        EXPECT_TRUE(testing::spanHasColours(screen, 2, left, 16, Colours{0, 7}));
        EXPECT_EQ(textAt(screen, last + 1, left, 16), std::string(16, '\xc4'));
        EXPECT_TRUE(testing::spanHasColours(screen, last + 1, left, 16, Colours{0, 7}));
        // The document is empty, so the row under the rule must be blank: the list ends there.
        EXPECT_EQ(rowText(screen, last + 2), padded(""));
        EXPECT_EQ(coloursAt(screen, 1, list.titleColumn), (Colours{15, 4}));
    }
}

// Sets the state by hand and calls drawPullDown alone, to catch the name title reaching over the
// heading row, which it does because it is drawn after the list.
TEST(PullDown, ALongFileNameCoversTheHeadingRow) {
    struct Case {
        int menu;
        std::size_t nameLength;
        int nameStart;  // column of the blank before the name
    };
    // Each pair lies on both sides of the list's right edge. For Help, 20 characters give (102 -
    // 20) / 2 = 41, just past column 40, and 21 give 40.5, rounded to 40, which covers it. For
    // Save, with its edge at 32, the same happens between 36 and 37 characters.
    for (const Case c : {Case{helpMenu, 20, 41}, Case{helpMenu, 21, 40}, Case{saveMenu, 36, 33}, Case{saveMenu, 37, 32}}) {
        ProgramHarness harness;
        Program& program = harness.program;
        program.state.fileName = std::string(c.nameLength, 'N');
        program.state.activeMenu = c.menu;
        program.state.highlightRow = 3;
        program.window.topLine = 3;
        drawPullDown(program);
        const Screen& screen = harness.screen();
        // The list starts at the title's column less 4 and is 16 wide, so its last column is the
        // title's plus 11.
        const int listRight = menuTitleColumn(c.menu) + 11;
        EXPECT_EQ(textAt(screen, 2, c.nameStart, 2), " N") << "length " << c.nameLength;
        EXPECT_EQ(coloursAt(screen, 2, listRight), c.nameStart <= listRight ? (Colours{4, 7}) : (Colours{0, 7}))
            << "length " << c.nameLength;
    }
}

TEST(MenuBar, FileNamesOfOddLengthRoundToTheEvenColumn) {
    struct Case {
        std::string name;
        int start;
    };
    // By length: 12 gives 90 / 2 = 45, 13 gives 44.5 and 15 gives 43.5, both of which round to 44.
    // The empty name is replaced by the 12-character default and so starts at 45 as well.
    for (const Case& c : {Case{"UNTITLED.BAT", 45}, Case{"C:\\CONFIG.SYS", 44}, Case{"C:\\AUTOEXEC.BAT", 44}, Case{"", 45}}) {
        ProgramHarness harness;
        harness.program.state.fileName = c.name;
        harness.program.state.activeMenu = 1;
        drawMenuBar(harness.program);
        const std::string shown = c.name.empty() ? "UNTITLED.BAT" : c.name;
        EXPECT_EQ(textAt(harness.screen(), 2, c.start, static_cast<int>(shown.size()) + 2), " " + shown + " ") << c.name;
        // An empty name must also have been replaced in the state, and the others must be
        // unchanged.
        EXPECT_EQ(harness.program.state.fileName, shown);
    }
}

}  // namespace
}  // namespace kalventor
