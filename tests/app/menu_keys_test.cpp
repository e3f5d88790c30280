// Key sequences on the menu bar and in the lists, and where they leave the
// program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_names.h"
#include "platform/keys.h"
#include "program_harness.h"
#include "view/menu_tables.h"

namespace kalventor {
namespace {

using testing::ProgramHarness;
using testing::textAt;

// Which list the screen shows, by its rule under the last item: 0 for none.
int listShown(const Screen& screen) {
    // Each rule lies one row below the list's last item and starts four columns left of its title:
    // File ends on row 9 with its title at column 5, hence row 10, column 1. Edit has no list and
    // so no entry.
    const struct {
        int menu, ruleRow, ruleColumn;
    } rules[] = {{fileMenu, 10, 1}, {saveMenu, 5, 17}, {helpMenu, 6, 25}};
    // All 16 cells must be the line character 196 (0xC4), so a rule that is partly painted over
    // does not count as a list.
    for (const auto& rule : rules)
        if (textAt(screen, rule.ruleRow, rule.ruleColumn, 16) == std::string(16, '\xc4')) return rule.menu;
    return 0;
}

// One key sequence and the state it must end in. The cases fill the members by position, so a new
// member belongs at the end with a default, or every case below has to change.
struct MenuCase {
    const char* name;
    std::vector<std::string> keys;
    int activeMenu;
    int highlightRow;  // checked when a list is open
    int list;          // the list shown at the end, 0 for none
    bool modified = false;
    bool inEditor = false;  // the cursor is shown only while editing
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of the raw bytes of the struct.
void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }

class MenuKeys : public ::testing::TestWithParam<MenuCase> {};

// Runs one case from a fresh program: the keys are queued, run() works through them, and the state
// and screen are compared afterwards. run() returns true when the program has quit, so a case that
// ends it stops here.
TEST_P(MenuKeys, LeaveTheMenusWhereExpected) {
    const MenuCase& c = GetParam();
    ProgramHarness harness;
    harness.pastTitleScreen().type(c.keys);
    ASSERT_FALSE(harness.run()) << c.name << ": the program ended";
    const ProgramState& state = harness.program.state;
    EXPECT_EQ(state.activeMenu, c.activeMenu) << c.name;
    EXPECT_EQ(listShown(harness.screen()), c.list) << c.name << harness.dump();
    // Without a list the highlight row is not compared; the 3 in those cases carries no
    // expectation.
    if (c.list != 0) {
        EXPECT_EQ(state.highlightRow, c.highlightRow) << c.name;
    }
    EXPECT_EQ(state.modified, c.modified) << c.name;
    EXPECT_EQ(harness.screen().cursor.visible, c.inEditor) << c.name;
}

using namespace keys;

// Several cases probe the limits of the highlight. Eight Downs from row 3 would reach row 11 but
// stop at File's last item, row 9. Two Downs in Help reach row 5, which Save lacks, so moving
// there lands on its last row, 4. Passing through Edit, whose only row is the heading, brings the
// highlight back to row 3 in Save. The cases entering the editor also expect modified to be set,
// and it stays set after leaving.
INSTANTIATE_TEST_SUITE_P(
    Menus, MenuKeys,
    ::testing::Values(
        MenuCase{"Left on File stays on File", {left}, fileMenu, 3, 0},
        MenuCase{"Right stops at Help", {right, right, right, right, right}, helpMenu, 3, 0},
        MenuCase{"Enter opens the highlighted title's list", {right, right, enter}, saveMenu, 3, saveMenu},
        MenuCase{"letters open their lists in either case", {"S"}, saveMenu, 3, saveMenu},
        MenuCase{"h opens Help", {"h"}, helpMenu, 3, helpMenu},
        MenuCase{"keys without a meaning only redraw", {escape, up, "7", "x", extended(scan::f2), extended(altLetterScanCode('x'))},
                 fileMenu, 3, 0},
        // F1 and Alt with a title's letter, from the menu bar, a list and the editor.
        MenuCase{"F1 on the menu bar opens the Help list", {extended(scan::f1)}, helpMenu, 3, helpMenu},
        MenuCase{"Alt+S on the menu bar opens the Save list", {extended(altLetterScanCode('s'))}, saveMenu, 3, saveMenu},
        MenuCase{"F1 in a list opens the Help list at its first item", {"f", down, down, extended(scan::f1)}, helpMenu, 3, helpMenu},
        MenuCase{"Alt+F in the Save list opens the File list", {"s", extended(altLetterScanCode('f'))}, fileMenu, 3, fileMenu},
        MenuCase{"Alt+E in a list enters edit mode", {"h", extended(altLetterScanCode('e'))}, editMenu, 3, 0, true, true},
        MenuCase{"F1 in the editor opens the Help list", {"e", "x", extended(scan::f1)}, helpMenu, 3, helpMenu, true},
        MenuCase{"Alt+S in the editor opens the Save list", {"e", extended(altLetterScanCode('s'))}, saveMenu, 3, saveMenu, true},
        MenuCase{"Alt+E in the editor enters it again", {"e", extended(altLetterScanCode('e'))}, editMenu, 3, 0, true, true},
        MenuCase{"e enters edit mode", {"e"}, editMenu, 3, 0, true, true},
        MenuCase{"Enter on Edit enters edit mode", {right, enter}, editMenu, 3, 0, true, true},
        MenuCase{"Up on the first item stays", {"f", up}, fileMenu, 3, fileMenu},
        MenuCase{"Down stops at the last item", {"f", down, down, down, down, down, down, down, down}, fileMenu, 9, fileMenu},
        MenuCase{"Left in File redraws the same list", {"f", down, left}, fileMenu, 4, fileMenu},
        MenuCase{"Right in Help redraws the same list", {"h", right}, helpMenu, 3, helpMenu},
        MenuCase{"General carried from Help to Save becomes New name", {"h", down, down, left}, saveMenu, 4, saveMenu},
        MenuCase{"from File through Edit to Save highlights Current name", {"f", right, right}, saveMenu, 3, saveMenu},
        MenuCase{"the highlight is kept between lists that have the row", {"s", down, right}, helpMenu, 4, helpMenu},
        MenuCase{"Edit highlighted in a list shows no list", {"f", right}, editMenu, 3, 0},
        MenuCase{"Up and Down on Edit change nothing that shows", {"f", right, down, down, up}, editMenu, 3, 0},
        MenuCase{"Enter on Edit in a list enters edit mode", {"f", right, enter}, editMenu, 3, 0, true, true},
        MenuCase{"letters on Edit in a list are ignored", {"f", right, "q", "d", "o", "c"}, editMenu, 3, 0},
        MenuCase{"Esc closes the list and keeps its title", {"h", down, escape}, helpMenu, 3, 0},
        MenuCase{"letters without a meaning in a list are ignored", {"f", "x", "z", down}, fileMenu, 4, fileMenu},
        MenuCase{"Esc leaves the editor for the menu bar", {"e", escape}, editMenu, 3, 0, true, false}),
    testing::CaseName{});

// One key does two jobs here: it ends the title screen, which leaves it in the keyboard buffer,
// and the menu bar then reads it and opens the File list. That is why pastTitleScreen is not
// called.
TEST(MenuKeys, TheKeyThatEndsTheTitleScreenIsActedOn) {
    ProgramHarness harness;
    harness.type({"f"});  // pressed while the title screen waits
    harness.run();
    EXPECT_EQ(listShown(harness.screen()), fileMenu) << harness.dump();
}

// Contrasts the two modes on the same kind of input, three keys that are already waiting when the
// mode reads its first.
TEST(MenuKeys, MenuBarDropsKeysTypedAheadButAListActsOnAll) {
    ProgramHarness onBar;
    onBar.pastTitleScreen().keyboard.typeAhead({right, right, right});
    onBar.run();
    // Three counted Rights would have gone from File to Help; one goes only to Edit.
    EXPECT_EQ(onBar.program.state.activeMenu, editMenu) << "only the first Right may count";

    ProgramHarness inList;
    inList.pastTitleScreen().type({"f"}).keyboard.typeAhead({down, down, down});
    inList.run();
    // The list opens on row 3 and each of the three Downs moves the highlight one row, to 6.
    EXPECT_EQ(inList.program.state.highlightRow, 6);
}

// Counts screen presentations with and without the extra keys. Only the difference matters, since
// the baseline includes whatever it takes to start up and open the list.
TEST(MenuKeys, IgnoredLettersDoNotRedrawButOtherKeysDo) {
    auto presentsAfter = [](const std::vector<std::string>& keys) {
        ProgramHarness harness;
        harness.pastTitleScreen().type(keys);
        harness.run();
        return harness.keyboard.presents();
    };
    const int listOpen = presentsAfter({"f"});
    // x and y are letters without a meaning in the File list, so the count must not move.
    EXPECT_EQ(presentsAfter({"f", "x", "y"}), listOpen);
    // A digit is not a letter and does cause one redraw, as F5 does below.
    EXPECT_EQ(presentsAfter({"f", "1"}), listOpen + 1);
    EXPECT_EQ(presentsAfter({"f", keys::extended(keys::scan::f5)}), listOpen + 1);
}

// Opens the File list over a document scrolled by one page and moves on to Edit, which has no
// list, so the rows that were covered must show the document again.
TEST(MenuKeys, AListOverAScrolledDocumentRestoresItsRows) {

    ProgramHarness moved;
    // Every line carries its own number, so a row restored from the wrong line is noticed. The
    // dashes take the text past column 40, the right edge of the widest reach of a list.
    for (int index = firstDocumentLine; index <= lastDocumentLine; ++index)
        moved.program.buffer.setLine(index, "line " + std::to_string(index) + std::string(50, '-'));
    moved.pastTitleScreen().type({"e", pageDown, escape, "f", right});
    moved.run();
    ASSERT_EQ(moved.program.window.topLine, 25);
    for (int row = 3; row <= 10; ++row)
        EXPECT_EQ(testing::trimmedRow(moved.screen(), row), "line " + std::to_string(22 + row) + std::string(50, '-'))
            << "row " << row << moved.dump();
    // find counts from 0, so 45 is column 46: the title starts at column 45 with its blank and the
    // name follows.
    EXPECT_EQ(testing::trimmedRow(moved.screen(), 2).find("UNTITLED.BAT"), 45u);
}

TEST(MenuKeys, QuitEndsTheProgram) {
    // Quit is reached by its letter and by Enter. In the second sequence the two Ups stay on row 3
    // and six Downs lead to row 9, the Quit item.
    for (const auto& keys : std::vector<std::vector<std::string>>{{"f", "q"}, {"f", up, up, down, down, down, down, down, down, enter}}) {
        ProgramHarness harness;
        harness.pastTitleScreen().type(keys);
        EXPECT_TRUE(harness.run());
        EXPECT_FALSE(harness.result.unhandledError);
    }
}

}  // namespace
}  // namespace kalventor
