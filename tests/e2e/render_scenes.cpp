/*
 * Builds the list of drawing steps that are applied both to a real terminal and to a model screen,
 * so that the two can be compared. The first step fills many rows with glyphs and colours; the
 * later ones change small parts of that picture. A step starts from the cursor, colours and text
 * window left by the one before it, so dropping or reordering steps changes what the others draw.
 */
#include "render_scenes.h"

#include <string>

namespace kalventor::testing {

namespace {

// Rows 1-8: the 256 codes, 32 a row, as glyphs in light grey on black.
void allGlyphs(Console& console) {
    console.setColours(7, 0);
    for (int code = 0; code < 256; ++code) {
        // Code 32 starts row 2 and code 255 ends row 8: code c stands at row 1 + c / 32, column 1
        // + c % 32.
        if (code % 32 == 0) console.moveCursor(1 + code / 32, 1);
        console.writeText(std::string(1, static_cast<char>(code)), ControlCodes::showGlyphs);
    }
}

// Rows 10-17: every foreground 0-31 (16-31 blinking) on every background
// 0-7, one cell each; the glyph changes with the colour so ink shows.
void allColours(Console& console) {
    for (int background = 0; background < 8; ++background) {
        console.moveCursor(10 + background, 1);
        for (int foreground = 0; foreground < 32; ++foreground) {
            console.setColours(foreground, background);
            // Even foregrounds get a letter, 0 an A and 30 a P; odd ones get the full block 0xDB.
            console.writeText(std::string(1, static_cast<char>(foreground % 2 == 0 ? 'A' + foreground / 2 : 0xDB)));
        }
        // The same in half blocks: foreground above, background below.
        for (int foreground = 0; foreground < 32; ++foreground) {
            console.setColours(foreground, background);
            console.writeText("\xDF", ControlCodes::showGlyphs);
        }
    }
    // Background 15 shows as 7; a foreground of 17 is 1 blinking.
    console.moveCursor(19, 1);
    console.setColours(17, 15);
    console.writeText("background 15 is 7");
}

}  // namespace

std::vector<RenderScene> renderScenes() {
    return {
        {"glyphs and colours",
         [](Console& c) {
             allGlyphs(c);
             allColours(c);
             c.setColours(15, 1);
             c.moveCursor(25, 1);
             // 79 blanks and one glyph make 80 characters, so the glyph lands in column 80.
             c.writeText(std::string(79, ' ') + "\xB2");  // through the bottom-right corner
         }},
        {"cursor shown",
         [](Console& c) {
             c.moveCursor(12, 40, CursorVisibility::shown);
             c.setCursorShape(7);
         }},
        {"cursor moved to the corner", [](Console& c) { c.moveCursor(25, 80); }},
        {"cursor hidden", [](Console& c) { c.moveCursor(3, 3, CursorVisibility::hidden); }},
        {"a word",
         [](Console& c) {
             c.moveCursor(21, 30);
             c.setColours(15, 4);
             c.writeText("Hello");
         }},
        {"colour alone changes",
         [](Console& c) {
             // Same place and same text as the step before, with foreground 14 in place of 15.
             c.moveCursor(21, 30);
             c.setColours(14, 4);
             c.writeText("Hello");
         }},
        {"glyph alone changes",
         [](Console& c) {
             // Column 31 holds the e, so the word becomes Hallo, in the 14 on 4 still set from the
             // step before.
             c.moveCursor(21, 31);
             c.writeText("a");
         }},
        {"one cell in the glyph table",
         [](Console& c) {
             // Code 144 stands here in the glyph table, as 4 * 32 + 16 = 144.
             c.moveCursor(5, 17);
             c.setColours(0, 7);
             c.writeText("\xC4", ControlCodes::showGlyphs);
         }},
        {"window scrolls",
         [](Console& c) {
             c.setTextWindow(20, 24);
             c.setColours(7, 1);
             // Row 24 is the window's last, so a line end written there has to scroll rows 20 to
             // 24.
             c.moveCursor(24, 1);
             c.writeLine("scrolled in");
             c.writeLine("and again");
         }},
        {"window cleared",
         [](Console& c) {
             c.setTextWindow(22, 23);
             c.setColours(0, 7);
             c.clearTextWindow();
             c.writeText("cleared to grey");
         }},
        {"pending column and bottom-right corner",
         [](Console& c) {
             c.setTextWindow();
             c.setColours(12, 0);
             c.moveCursor(24, 71);
             c.writeText("1234567890");  // ends in column 80: pending
             c.moveCursor(25, 80, CursorVisibility::shown);
             c.setColours(10, 2);
             c.writeText("#");
         }},
        {"screen cleared",
         [](Console& c) {
             c.setColours(7, 0);
             c.clearTextWindow();
             c.moveCursor(1, 1, CursorVisibility::shown);
             c.setCursorShape(1);
         }},
    };
}

}  // namespace kalventor::testing
