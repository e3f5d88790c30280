// The line editor: documents, keys, and the lines, cursor and screen they
// leave. Each case enters edit mode with E and then types its keys.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "case_names.h"
#include "platform/keys.h"
#include "program/program.h"
#include "program_harness.h"

namespace kalventor {
namespace {

using namespace keys;
using testing::ProgramHarness;
using testing::trimmedRow;

using Lines = std::map<int, std::string>;

// Repeats one key so that runs can be joined with single keys: times(7, down) + times(2, pageDown)
// is nine key presses.
std::vector<std::string> times(int count, const std::string& key) { return std::vector<std::string>(count, key); }

// The cases fill this as an aggregate, so the order of the fields is part of the table below: a
// new field in the middle would shift the values of the cases. An emptied line is listed in
// `expected` with "", since leaving it out would mean that it kept its text.
struct EditCase {
    const char* name;
    Lines document;                 // lines before editing
    std::vector<std::string> keys;  // typed after E
    Lines expected;                 // lines checked afterwards; all others must be as before
    int cursorLine, cursorRow, cursorColumn, topLine;
};

// googletest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of EditCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

// Both ends are included, and the text names the index, so a line that moved is recognised by its
// content. numbered(3, 62) fills the document to its last line; a `last` below `first` gives no
// lines.
Lines numbered(int first, int last) {
    Lines lines;
    for (int index = first; index <= last; ++index) lines[index] = "line " + std::to_string(index);
    return lines;
}

// Works on its own copy of `lines`. An entry in `changes` replaces the line with that index or
// adds it, and a "" stays in the map as an entry, which the checks treat like a missing one.
Lines with(Lines lines, const Lines& changes) {
    for (const auto& [index, text] : changes) lines[index] = text;
    return lines;
}

// Holds no state: the test body builds a fresh harness, so no case sees the document or the window
// of another.
class EditorKeys : public ::testing::TestWithParam<EditCase> {};

// Runs one case and compares three results with it: the stored lines, the window's indexes and the
// painted screen. No case types Esc, so the state is read with edit mode still on and the cursor
// still shown.
TEST_P(EditorKeys, LeaveLinesCursorAndScreen) {
    const EditCase& c = GetParam();
    ProgramHarness harness;
    // The document has to be in the buffer before run(), which works through the keys queued
    // below.
    for (const auto& [index, text] : c.document) harness.program.buffer.setLine(index, text);
    harness.pastTitleScreen().type(std::vector<std::string>{"e"} + c.keys);
    ASSERT_FALSE(harness.run());

    const Program& program = harness.program;
    // Laying the changes over the starting document gives the whole expected buffer, so an edit
    // that touches a line the case does not list fails too.
    Lines expected = with(c.document, c.expected);
    for (int index = firstDocumentLine; index <= overflowLine; ++index) {
        const auto found = expected.find(index);
        // An exact comparison, trailing blanks included. This is what tells the 80 blanks that Tab
        // stores from an empty line, as the two look the same on the screen.
        EXPECT_EQ(program.buffer.line(index), found == expected.end() ? "" : found->second) << "line " << index;
    }
    const EditWindow& window = program.window;
    EXPECT_EQ(window.cursorLine, c.cursorLine);
    EXPECT_EQ(window.cursorRow, c.cursorRow);
    EXPECT_EQ(window.cursorColumn, c.cursorColumn);
    EXPECT_EQ(window.topLine, c.topLine);

    // What the user sees: the expected lines from the case's topLine on rows
    // 3-24, each cut to the 80 columns of a row, and the cursor shown as an
    // underline where the case says.
    const Screen& screen = harness.screen();
    for (int row = 3; row <= 24; ++row) {
        const auto found = expected.find(c.topLine + row - 3);
        std::string line = found == expected.end() ? "" : found->second.substr(0, 80);
        // Trailing blanks go because trimmedRow drops them as well, and they go after the cut to
        // 80: 70 letters, 10 blanks and "end" are expected as 70 letters. For a line of blanks
        // find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole line is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        EXPECT_EQ(trimmedRow(screen, row), line) << "row " << row << harness.dump();
    }
    EXPECT_EQ(screen.cursor, (Cursor{c.cursorRow, c.cursorColumn, true, 7}));
    // Holds for refused keys too, such as an insert into a full line or Left in column 1.
    EXPECT_EQ(harness.keyboard.beeps(), 0) << "no editing key sounds the bell";
}

// Fills the 80 columns exactly: one character more could not be inserted.
const std::string full(80, 'F');
// 100 characters, 20 of them past column 80. The digits at the very end show whether an edit lost
// or shifted the hidden part.
const std::string longLine = std::string(90, 'L') + "0123456789";

INSTANTIATE_TEST_SUITE_P(
    Editor, EditorKeys,
    ::testing::Values(
        // Movement.
        EditCase{"Left stops at column 1", {{3, "abc"}}, {left, left}, {}, 3, 3, 1, 3},
        EditCase{"Right stops at column 80", {}, times(85, right), {}, 3, 3, 80, 3},
        EditCase{"Home goes to column 1", {{3, "abc"}}, {right, right, home}, {}, 3, 3, 1, 3},
        EditCase{"End on an empty line is column 1", {}, {right, right, end}, {}, 3, 3, 1, 3},
        EditCase{"End after three characters is column 4", {{3, "abc"}}, {end}, {}, 3, 3, 4, 3},
        EditCase{"End on a full line is column 80", {{3, full}}, {end}, {}, 3, 3, 80, 3},
        EditCase{"End on a longer line stays", {{3, longLine}}, {right, right, end}, {}, 3, 3, 3, 3},
        EditCase{"Up on line 3 stays and goes to column 1", {}, {right, up}, {}, 3, 3, 1, 3},
        EditCase{"Down from row 24 scrolls by one line", numbered(3, 62), times(22, down), {}, 25, 24, 1, 4},
        EditCase{"Down on line 62 moves nothing", numbered(3, 62), times(70, down) + std::vector<std::string>{right, down}, {},
                 62, 24, 1, 41},
        EditCase{"Up on row 3 scrolls back", numbered(3, 62), times(30, down) + times(22, up), {}, 11, 3, 1, 11},
        EditCase{"PgDn from row 10 moves the window by 22", numbered(3, 62), times(7, down) + std::vector<std::string>{pageDown},
                 {}, 32, 10, 1, 25},
        EditCase{"a second PgDn stops at line 41 on top", numbered(3, 62), times(7, down) + times(2, pageDown), {}, 48, 10, 1, 41},
        EditCase{"a third PgDn changes only the column", numbered(3, 62),
                 times(7, down) + times(2, pageDown) + std::vector<std::string>{right, pageDown}, {}, 48, 10, 1, 41},
        EditCase{"PgUp from line 62", numbered(3, 62), times(59, down) + std::vector<std::string>{pageUp}, {}, 40, 24, 1, 19},
        EditCase{"a second PgUp reaches the top", numbered(3, 62), times(59, down) + times(2, pageUp), {}, 24, 24, 1, 3},
        EditCase{"Enter moves to column 1 of the next line without splitting", {{3, "abc  "}, {4, "def"}},
                 {right, enter}, {{3, "abc"}}, 4, 4, 1, 3},
        EditCase{"Enter on line 62 changes nothing", numbered(3, 62),
                 times(59, down) + std::vector<std::string>{right, enter}, {}, 62, 24, 2, 41},
        EditCase{"function and Alt keys but the menus' change nothing", {{3, "abc"}},
                 {right, extended(scan::f2), extended(scan::f12), extended(altLetterScanCode('x'))}, {}, 3, 3, 2, 3},
        // Typing.
        EditCase{"overwrite replaces the character", {{3, "ABC"}}, {right, "X"}, {{3, "AXC"}}, 3, 3, 3, 3},
        EditCase{"overwrite in column 80 stays there", {{3, full}}, {end, "x", "y"}, {{3, full.substr(0, 79) + "y"}}, 3, 3, 80, 3},
        EditCase{"overwrite past the end pads with blanks", {}, times(9, right) + std::vector<std::string>{"X"},
                 {{3, "         X"}}, 3, 3, 11, 3},
        EditCase{"overwrite takes control characters as text", {}, {"\x01", "\x02", "\x1f"}, {{3, "\x01\x02\x1f"}}, 3, 3, 4, 3},
        // Ctrl-Z would end the file there when it is read again, and Ctrl-J in
        // the first line would make it a file of LF line ends.
        EditCase{"Ctrl-Z and Ctrl-J are not typed", {{3, "ABC"}}, {"\x1a", "\n", right, "\x1a", "\n", "x"}, {{3, "AxC"}}, 3, 3, 3, 3},
        EditCase{"nor inserted", {{3, "ABC"}}, {insert, "\x1a", "\n", right, "\x1a", "\n", "x"}, {{3, "AxBC"}}, 3, 3, 3, 3},
        EditCase{"overwrite on a longer line keeps its end", {{3, longLine}}, {"a"}, {{3, "a" + longLine.substr(1)}}, 3, 3, 2, 3},
        EditCase{"Enter on a longer line keeps it whole", {{3, std::string(70, 'a') + std::string(10, ' ') + "end  "}},
                 {enter}, {}, 4, 4, 1, 3},
        EditCase{"Backspace on a longer line keeps its end", {{3, longLine}}, {right, right, backspace},
                 {{3, "L " + longLine.substr(2)}}, 3, 3, 2, 3},
        EditCase{"Del on a longer line pulls its end into view", {{3, longLine}}, {del}, {{3, longLine.substr(1)}}, 3, 3, 1, 3},
        EditCase{"Del in column 80 of a longer line takes character 80", {{3, std::string(79, 'a') + "bcd"}},
                 times(79, right) + std::vector<std::string>{del}, {{3, std::string(79, 'a') + "cd"}}, 3, 3, 80, 3},
        EditCase{"three Dels in column 80 leave 79 characters", {{3, std::string(79, 'a') + "bcd"}},
                 times(79, right) + times(3, del), {{3, std::string(79, 'a')}}, 3, 3, 80, 3},
        EditCase{"a longer line down to 80 drops its trailing blanks", {{3, std::string(79, 'a') + "  "}},
                 {"b", left, del}, {{3, std::string(78, 'a')}}, 3, 3, 1, 3},
        EditCase{"insert shifts the rest right", {{3, "ABC"}}, {insert, right, "X"}, {{3, "AXBC"}}, 3, 3, 3, 3},
        EditCase{"insert into a full line is refused", {{3, full}}, {insert, right, "X"}, {}, 3, 3, 2, 3},
        EditCase{"insert into a longer line is refused", {{3, longLine}}, {insert, "X"}, {}, 3, 3, 1, 3},
        EditCase{"insert in column 80 is refused", {{3, "ABC"}}, std::vector<std::string>{insert} + times(79, right) + std::vector<std::string>{"X"},
                 {}, 3, 3, 80, 3},
        EditCase{"insert up to a full line", {{3, std::string(78, 'b')}}, {insert, "1", "2", "3"},
                 {{3, "12" + std::string(78, 'b')}}, 3, 3, 3, 3},
        EditCase{"Del closes the gap", {{3, "ABC"}}, {right, del}, {{3, "AC"}}, 3, 3, 2, 3},
        EditCase{"Del after the end changes nothing", {{3, "ABC"}}, {end, del}, {}, 3, 3, 4, 3},
        EditCase{"Del in column 80 of a full line", {{3, full}}, {end, del}, {{3, full.substr(0, 79)}}, 3, 3, 80, 3},
        EditCase{"Del never joins the next line", {{3, "A"}, {4, "B"}}, {right, del, del}, {}, 3, 3, 2, 3},
        EditCase{"Backspace blanks and never shifts", {{3, "ABC"}}, {right, right, backspace}, {{3, "A C"}}, 3, 3, 2, 3},
        EditCase{"Backspace in column 1 does nothing", {{3, "ABC"}}, {backspace}, {}, 3, 3, 1, 3},
        EditCase{"Backspace in insert mode does not shift either", {{3, "ABC"}}, {insert, right, right, backspace},
                 {{3, "A C"}}, 3, 3, 2, 3},
        EditCase{"a blanked character stays blank after Up", {{4, "ABC"}}, {down, right, right, backspace, up, down},
                 {{4, "A C"}}, 4, 4, 2, 3},
        // Line commands.
        EditCase{"Ctrl-D pulls the following lines up", numbered(3, 10), {down, down, right, ctrlD},
                 with(numbered(3, 9), {{5, "line 6"}, {6, "line 7"}, {7, "line 8"}, {8, "line 9"}, {9, "line 10"}, {10, ""}}),
                 5, 5, 1, 3},
        EditCase{"Ctrl-D on line 62 takes the overflow line", numbered(3, 63), times(59, down) + std::vector<std::string>{ctrlD},
                 {{62, "line 63"}, {63, ""}}, 62, 24, 1, 41},
        EditCase{"Ctrl-D on an empty line", {{4, "x"}}, {ctrlD}, {{3, "x"}, {4, ""}}, 3, 3, 1, 3},
        EditCase{"Tab opens a line of 80 blanks above", numbered(3, 8), {down, down, right, tab},
                 {{5, std::string(80, ' ')}, {6, "line 5"}, {7, "line 6"}, {8, "line 7"}, {9, "line 8"}}, 6, 6, 1, 3},
        EditCase{"Tab in a full document does nothing", numbered(3, 62), {down, tab}, {}, 4, 4, 1, 3},
        EditCase{"Tab on row 24 scrolls the window", numbered(3, 30), times(21, down) + std::vector<std::string>{tab},
                 with(numbered(25, 31), {{24, std::string(80, ' ')}, {25, "line 24"}, {26, "line 25"}, {27, "line 26"},
                                         {28, "line 27"}, {29, "line 28"}, {30, "line 29"}, {31, "line 30"}}),
                 25, 24, 1, 4}),
    testing::CaseName{});

TEST(EditMode, StartsAtTheTopInOverwriteModeAndMarksTheDocument) {
    ProgramHarness harness;
    for (const auto& [index, text] : numbered(3, 62)) harness.program.buffer.setLine(index, text);
    harness.pastTitleScreen().type({"e", pageDown, down, insert, escape, "e"});
    ASSERT_FALSE(harness.run());
    const Program& program = harness.program;
    // None of these keys changes a line, so the mark comes from entering edit mode, not from an
    // edit.
    EXPECT_TRUE(program.state.modified);
    EXPECT_FALSE(program.state.insertMode);
    EXPECT_EQ(program.window.topLine, 3);
    EXPECT_EQ(program.window.cursorLine, 3);
    EXPECT_EQ(trimmedRow(harness.screen(), 3), "line 3");
    EXPECT_EQ(trimmedRow(harness.screen(), 24), "line 24");
    // The nine cells from column 66 hold the insert indicator, which has to be blanked when the
    // second entry turns insert mode off.
    EXPECT_EQ(testing::textAt(harness.screen(), 1, 66, 9), "         ");
}

TEST(EditMode, EscAloneStillMarksTheDocumentAndKeepsTheScrollPosition) {
    ProgramHarness harness;
    for (const auto& [index, text] : numbered(3, 62)) harness.program.buffer.setLine(index, text);
    harness.pastTitleScreen().type({"e", pageDown, escape});
    ASSERT_FALSE(harness.run());
    EXPECT_TRUE(harness.program.state.modified);
    EXPECT_EQ(trimmedRow(harness.screen(), 3), "line 25") << harness.dump();
    // The cursor is shown while editing, so leaving the editor has to hide it.
    EXPECT_FALSE(harness.screen().cursor.visible);
}

// One press turns insert mode on and a second turns it off. The hidden state is nine blanks, as
// long as "Insert ON", so no letter of the indicator may stay behind.
TEST(EditMode, InsShowsAndHidesTheIndicator) {
    for (const auto& [presses, shown] : std::vector<std::pair<int, std::string>>{{1, "Insert ON"}, {2, "         "}}) {
        ProgramHarness harness;
        harness.pastTitleScreen().type(std::vector<std::string>{"e"} + times(presses, insert));
        harness.run();
        EXPECT_EQ(testing::textAt(harness.screen(), 1, 66, 9), shown);
        EXPECT_EQ(harness.program.state.insertMode, presses == 1);
        // Checked after both runs: the blanks must be painted in the same colours as the text they
        // replace.
        EXPECT_EQ(testing::coloursAt(harness.screen(), 1, 66), (testing::Colours{0, 7}));
    }
}

// Measures the work for one key by the screen's version counter, read at the wait before "x" and
// again at the wait after it.
TEST(EditMode, TypingRepaintsOnlyTheCellsItChanges) {
    ProgramHarness harness;
    harness.program.buffer.setLine(3, "abc");
    harness.pastTitleScreen().type({"e", "x"});
    std::uint64_t before = 0;
    // Starts at the largest value, so that a third wait that never came could not pass as a small
    // number of changes.
    std::uint64_t changes = ~std::uint64_t{0};
    int waits = 0;
    // Set before run(), and it captures the locals by reference, so they have to outlive the run.
    // The counter goes up once per call, in the first condition; the second one reads the value
    // already raised.
    harness.keyboard.onWait = [&] {
        if (++waits == 2) before = harness.screen().version;  // waiting for "x" in the editor
        if (waits == 3) changes = harness.screen().version - before;
    };
    ASSERT_FALSE(harness.run());
    // Checked first, so that a missing wait is reported as such and not as a huge count of
    // changes.
    ASSERT_GE(waits, 3) << "the editor never waited after the typed key";
    // One cell painted and the cursor shown again: a handful of changes, not
    // a repaint of 24 rows.
    EXPECT_LT(changes, 6u);
    // A low count alone would also pass if nothing were painted, so the new character must be on
    // the screen.
    EXPECT_EQ(trimmedRow(harness.screen(), 3), "xbc");
}

}  // namespace
}  // namespace kalventor
