/*
 * Drives a Console through its public calls and checks the cells, cursor and colours it leaves,
 * and what reaches the device behind it. Each test builds its Console over a ScriptedKeyboard,
 * which feeds keys and idle time on a scripted clock and counts the presents and beeps it
 * receives. Writes show at once in the screen that screen() returns, while the device gets that
 * screen through present() or nextKey(). Rows and columns count from 1, and a window has to be set
 * before the cursor, since moveCursor judges a row by the window in force.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "case_names.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "screen_text.h"
#include "scripted_keyboard.h"

namespace kalventor {
namespace {

using testing::coloursAt;
using testing::Colours;
using testing::padded;
using testing::rowText;
using testing::ScriptedKeyboard;

// One case of the write rules: a window, a cursor and colours, then a
// sequence of writes; the rows, cursor and colours they must leave.
struct WriteCase {
    const char* name;
    int top, bottom;
    int row, column;
    std::function<void(Console&)> writes;
    // Only the rows listed are compared. An empty text demands a blank row, which is how a case
    // proves that nothing was written or left there.
    std::vector<std::pair<int, std::string>> rows;  // row, its text (padded with blanks)
    // Column 81 is a valid result: column 80 has been filled and the move to the next row waits
    // for the next character.
    int cursorRow, cursorColumn;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class WriteRules : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteRules, LeaveTheCellsAndCursorExpected) {
    const WriteCase& c = GetParam();
    ScriptedKeyboard keyboard;
    Console console(keyboard);
    console.setTextWindow(c.top, c.bottom);
    console.moveCursor(c.row, c.column);
    c.writes(console);
    const Screen& screen = console.screen();
    for (const auto& [row, text] : c.rows)
        EXPECT_EQ(rowText(screen, row), padded(text)) << c.name << ", row " << row << testing::dump(screen);
    EXPECT_EQ(screen.cursor.row, c.cursorRow) << c.name;
    EXPECT_EQ(screen.cursor.column, c.cursorColumn) << c.name;
}

// At namespace scope the captureless lambdas below can use it. It fills one row exactly, so one
// more character has to wrap.
const std::string eighty(80, 'x');

// Columns 75 to 80 hold six characters, so seven move whole to row 4, while a string begun in
// column 1 has no better row and is split. With tabs, column 3 jumps to 9, x leaves 10, the next
// tab goes to 17, and y leaves 18. On row 25 below the window a line end returns to column 1
// without scrolling, so z overwrites the u of "under". Literals such as "\x1e" "a" are split
// because a and b are hex digits and would join the escape.
INSTANTIATE_TEST_SUITE_P(
    Console, WriteRules,
    ::testing::Values(
        WriteCase{"text at the cursor", 1, 25, 3, 5, [](Console& c) { c.writeText("abc"); }, {{3, "    abc"}}, 3, 8},
        WriteCase{"writeLine ends the line", 1, 25, 3, 5, [](Console& c) { c.writeLine("abc"); }, {{3, "    abc"}}, 4, 1},
        WriteCase{"a string that does not fit moves to the next row", 1, 25, 3, 75,
                  [](Console& c) { c.writeText("1234567"); }, {{3, ""}, {4, "1234567"}}, 4, 8},
        WriteCase{"a string that just fits stays, leaving column 81 pending", 1, 25, 3, 75,
                  [](Console& c) { c.writeText("123456"); }, {{3, std::string(74, ' ') + "123456"}, {4, ""}}, 3, 81},
        WriteCase{"from column 1 a long string wraps instead", 1, 25, 3, 1,
                  [](Console& c) { c.writeText(eighty + "yz"); }, {{3, eighty}, {4, "yz"}}, 4, 3},
        WriteCase{"a character at the pending column goes to the next row", 1, 25, 3, 80,
                  [](Console& c) { c.writeText("a"); c.writeText("b"); }, {{3, std::string(79, ' ') + "a"}, {4, "b"}}, 4, 2},
        WriteCase{"an 80-character line takes exactly one row", 1, 25, 3, 1,
                  [](Console& c) { c.writeLine(eighty); c.writeText("n"); }, {{3, eighty}, {4, "n"}}, 4, 2},
        WriteCase{"a line end on the bottom row scrolls the window only", 2, 4, 4, 1,
                  [](Console& c) { c.writeText("bottom"); c.writeLine(""); c.writeText("new"); },
                  {{1, ""}, {3, "bottom"}, {4, "new"}}, 4, 4},
        WriteCase{"CR and LF both end the line", 1, 25, 3, 1, [](Console& c) { c.writeText("a\rb\nc"); },
                  {{3, "a"}, {4, "b"}, {5, "c"}}, 5, 2},
        WriteCase{"tab advances to the next stop of eight", 1, 25, 3, 3, [](Console& c) { c.writeText("\tx\ty"); },
                  {{3, "        x       y"}}, 3, 18},
        WriteCase{"code 11 homes the cursor to the window's top", 5, 10, 7, 9, [](Console& c) { c.writeText("\x0bh"); },
                  {{5, "h"}}, 5, 2},
        WriteCase{"cursor codes 28-31 move without writing", 1, 25, 5, 5,
                  [](Console& c) { c.writeText("\x1c\x1c\x1e" "a\x1f\x1d\x1d" "b"); }, {{4, "      a"}, {5, "     b"}}, 5, 7},
        WriteCase{"code 12 clears the window", 3, 4, 3, 1,
                  [](Console& c) { c.writeText("gone"); c.writeText("\x0ckept"); }, {{3, "kept"}}, 3, 5},
        WriteCase{"other codes, 8 and 127 among them, are glyphs", 1, 25, 3, 1,
                  [](Console& c) { c.writeText("\x08\x7f\x01\xc4"); }, {{3, "\x08\x7f\x01\xc4"}}, 3, 5},
        WriteCase{"shown as glyphs, control codes do not act", 1, 25, 3, 1,
                  [](Console& c) { c.writeText("\r\n\x0c\x07", ControlCodes::showGlyphs); }, {{3, "\r\n\x0c\x07"}}, 3, 5},
        WriteCase{"the cursor may stand on row 25 below the window", 2, 3, 25, 1,
                  [](Console& c) { c.writeLine("under"); c.writeText("z"); }, {{25, "znder"}, {3, ""}}, 25, 2}),
    testing::CaseName{});

TEST(Console, ColoursFollowTheAttributeRule) {
    struct Case {
        int foreground, background;
        std::uint8_t attribute;
    };
    // Foregrounds from 16 up set the top bit and keep their low four bits; a background keeps its
    // low three. So 20 on 1 gives 0x80 + 0x10 + 0x04 = 0x94, and 1 on 15 gives 0x71, the same as
    // on background 7.
    const Case cases[] = {{7, 0, 0x07}, {0, 7, 0x70}, {15, 4, 0x4f}, {1, 15, 0x71}, {20, 1, 0x94}, {31, 15, 0xff}};
    for (const Case& c : cases) {
        ScriptedKeyboard keyboard;
        Console console(keyboard);
        console.setColours(c.foreground, c.background);
        console.writeText("a");
        EXPECT_EQ(console.screen().at(1, 1).attr, c.attribute) << c.foreground << " on " << c.background;
    }
}

TEST(Console, ClearAndScrollUseTheCurrentColours) {
    ScriptedKeyboard keyboard;
    Console console(keyboard);
    console.setColours(1, 15);
    console.clearTextWindow();
    // Background 15 reads back as 7, because the attribute has only three bits for it.
    EXPECT_EQ(coloursAt(console.screen(), 25, 80), (Colours{1, 7}));
    console.setTextWindow(10, 12);
    console.setColours(4, 2);
    console.moveCursor(12, 1);
    // A line end on the window's bottom row scrolls rows 10 to 12. The old row 12 moves to 11 with
    // its colours, the fresh row 12 takes the current ones, and row 13 lies outside and stays as
    // it was.
    console.writeLine("");
    EXPECT_EQ(coloursAt(console.screen(), 12, 1), (Colours{4, 2}));
    EXPECT_EQ(coloursAt(console.screen(), 11, 1), (Colours{1, 7}));
    EXPECT_EQ(coloursAt(console.screen(), 13, 1), (Colours{1, 7}));
}

TEST(Console, CursorVisibilityAndShape) {
    ScriptedKeyboard keyboard;
    Console console(keyboard);
    EXPECT_FALSE(console.screen().cursor.visible);
    console.moveCursor(3, 4, CursorVisibility::shown);
    // Without a visibility argument a move keeps the current one, so the cursor shown by the call
    // before must still be visible.
    console.moveCursor(5, 6);
    EXPECT_TRUE(console.screen().cursor.visible);
    console.moveCursor(7, 8, CursorVisibility::hidden);
    console.setCursorShape(1);
    EXPECT_EQ(console.screen().cursor, (Cursor{7, 8, false, 1}));
    console.setCursorShape(7);
    EXPECT_EQ(console.screen().cursor, (Cursor{7, 8, false, 7})) << "the shape alone moves nothing";
}

TEST(Console, BadWindowsRowsAndColumnsAreIllegalFunctionCalls) {
    // Each entry breaks one rule and keeps the others, so the refusal can have one cause only. The
    // upside-down state puts its cursor on row 25, which is allowed outside a window, and the
    // column case uses 82 because 81 is a legal pending column in a state.
    const std::vector<std::pair<const char*, std::function<void(Console&)>>> calls{
        {"window above row 1", [](Console& c) { c.setTextWindow(0, 5); }},
        {"window below row 25", [](Console& c) { c.setTextWindow(2, 26); }},
        {"window upside down", [](Console& c) { c.setTextWindow(6, 5); }},
        {"row above the window", [](Console& c) { c.setTextWindow(2, 25); c.moveCursor(1, 1); }},
        {"row below the window, not 25", [](Console& c) { c.setTextWindow(2, 10); c.moveCursor(11, 1); }},
        {"column 0", [](Console& c) { c.moveCursor(1, 0); }},
        {"column 81", [](Console& c) { c.moveCursor(1, 81); }},
        {"background 16", [](Console& c) { c.setColours(1, 16); }},
        {"state: cursor in column 82", [](Console& c) { c.restoreState({1, 25, 0x07, Cursor{1, 82, false, 7}}); }},
        {"state: cursor above its window", [](Console& c) { c.restoreState({3, 20, 0x07, Cursor{2, 1, false, 7}}); }},
        {"state: window upside down", [](Console& c) { c.restoreState({9, 8, 0x07, Cursor{25, 1, false, 7}}); }},
    };
    for (const auto& [name, call] : calls) {
        // A fresh console for every call keeps the window set by one entry from deciding the
        // outcome of the next.
        ScriptedKeyboard keyboard;
        Console console(keyboard);
        // Caught by hand rather than with EXPECT_THROW, because the error's code has to be checked
        // as well as its type.
        try {
            call(console);
            ADD_FAILURE() << name << " was accepted";
        } catch (const DosError& error) {
            EXPECT_EQ(error.code(), ErrorCode::illegalFunctionCall) << name;
        }
    }
}

TEST(Console, AStateComesBackWholeWithAPendingColumn) {
    ScriptedKeyboard keyboard;
    Console console(keyboard);
    console.setTextWindow(2, 24);
    console.setColours(4, 7);
    console.moveCursor(25, 80, CursorVisibility::shown);
    console.setCursorShape(1);
    console.writeText("Z");  // row 25 below the window: the cursor stays pending there
    const ConsoleState saved = console.saveState();
    // Attribute 0x74 is background 7 in the high half and foreground 4 in the low half. Column 81
    // must be saved as it is: folding it to 80 would make the next character overwrite the Z.
    EXPECT_EQ(saved, (ConsoleState{2, 24, 0x74, Cursor{25, 81, true, 1}}));

    // Window, colours, cursor position and visibility all move away from the saved values first,
    // so the equality below can only come from restoreState.
    console.setTextWindow();
    console.setColours(7, 0);
    console.moveCursor(1, 1, CursorVisibility::hidden);
    console.restoreState(saved);
    EXPECT_EQ(console.saveState(), saved);

    // A bad state changes nothing.
    EXPECT_THROW(console.restoreState({1, 25, 0x07, Cursor{1, 0, false, 7}}), DosError);
    // The refused state had a legal window and attribute that differ from the saved ones, so a
    // restore that stored them before checking the cursor would show here.
    EXPECT_EQ(console.saveState(), saved);

    // From the pending column the next character starts the next row of
    // the window in which it is written.
    console.restoreState({1, 25, 0x07, Cursor{3, 81, false, 7}});
    console.writeText("N");
    EXPECT_EQ(rowText(console.screen(), 4), padded("N"));
}

TEST(Console, PresentShowsOnlyWhatChanged) {
    ScriptedKeyboard keyboard;
    Console console(keyboard);
    console.writeText("x");
    console.present();
    // The screen is the same as at the last present, so this call must not reach the device and
    // the count stays at 1.
    console.present();
    EXPECT_EQ(keyboard.presents(), 1);
    EXPECT_EQ(rowText(keyboard.lastPresented(), 1), padded("x"));
}

TEST(Console, BellRingsTheDevice) {
    ScriptedKeyboard keyboard;
    Console console(keyboard);
    // Code 7 rings when control codes act, and leaves no glyph in the row; under showGlyphs the
    // same code is drawn instead.
    console.writeText("\a");
    console.beep();
    EXPECT_EQ(keyboard.beeps(), 2);
    EXPECT_EQ(rowText(console.screen(), 1), padded(""));
}

TEST(Console, ScreenIsPresentedOncePerKeyNotPerWrite) {
    ScriptedKeyboard keyboard({"a", "b"});
    Console console(keyboard);
    for (int i = 0; i < 50; ++i) console.writeText("x");
    // Waiting for a key is what brings the screen up to date: the fifty writes before it cost a
    // single present.
    EXPECT_EQ(console.nextKey(), "a");
    EXPECT_EQ(keyboard.presents(), 1);
    EXPECT_EQ(console.nextKey(), "b");  // nothing changed: nothing to show
    EXPECT_EQ(keyboard.presents(), 1);
}

TEST(Console, WaitKeyPressLeavesTheKeyAndKeepsToItsLimit) {
    ScriptedKeyboard keyboard;
    keyboard.idle(std::chrono::seconds(3)).type({"k"});
    Console console(keyboard);
    // The limit is in seconds. The key arrives after 3 of the 8, which ends the wait early, and it
    // stays queued for pollKey to take.
    console.waitKeyPress(8);
    EXPECT_EQ(keyboard.elapsed(), std::chrono::seconds(3));
    EXPECT_EQ(console.pollKey(), "k");

    ScriptedKeyboard slow;
    slow.idle(std::chrono::seconds(20)).type({"k"});
    Console patient(slow);
    patient.waitKeyPress(8);
    // Here the key is 20 seconds away, so the wait gives up at 8 and pollKey finds nothing yet.
    // The clock is the script's, so no real time passes.
    EXPECT_EQ(slow.elapsed(), std::chrono::seconds(8));
    EXPECT_EQ(patient.pollKey(), "");
}

}  // namespace
}  // namespace kalventor
