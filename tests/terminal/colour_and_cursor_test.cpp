// Choosing colour pairs, attributes and cursor shapes, without a terminal.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/terminal/colour_style.h"
#include "platform/terminal/cursor_shape.h"

namespace kalventor::terminal {
namespace {

// Lets a failed comparison print a word for the mode. The test wraps one side in std::string, so
// the text is compared and not two pointers.
const char* nameOf(ColourMode mode) {
    switch (mode) {
    case ColourMode::direct: return "direct";
    case ColourMode::sixteen: return "sixteen";
    case ColourMode::eight: return "eight";
    case ColourMode::none: return "none";
    }
    return "?";
}

TEST(ColourStyle, ModeByWhatTheTerminalHas) {
    struct Case {
        int colours, pairs;
        ColourMode mode;
    };
    // Colours and pairs both decide. Sixteen million colours with 64 pairs come down to eight, and
    // so do 16 colours with 64 pairs. Eight colours still work with 64 pairs, one for each of 8 x
    // 8 combinations, but with 63 the answer is none.
    for (const Case& c : {Case{16777216, 32767, ColourMode::direct}, Case{16777216, 64, ColourMode::eight},
                          Case{256, 32767, ColourMode::sixteen}, Case{16, 256, ColourMode::sixteen},
                          Case{16, 64, ColourMode::eight}, Case{8, 64, ColourMode::eight},
                          Case{8, 63, ColourMode::none}, Case{0, 0, ColourMode::none}})
        EXPECT_EQ(nameOf(colourModeFor(c.colours, c.pairs)), std::string(nameOf(c.mode)))
            << c.colours << " colours, " << c.pairs << " pairs";
}

TEST(ColourStyle, CellToPairAndAttributes) {
    struct Case {
        const char* name;
        ColourMode mode;
        // The attribute byte has the foreground in its low four bits, the background in the next
        // three and blink in the top one: 0x9E is blink, background 1, foreground 14.
        Cell cell;
        // The values in the table stand in the order pair, bold, dim, blink, reverse, glyph.
        CellStyle style;
    };
    // In direct and sixteen the pair is background * 16 + foreground + 1: 0x1F gives 16 + 15 + 1 =
    // 32, and 0x70 gives 112 + 0 + 1 = 113. In eight it is background * 8 + the foreground's low
    // three bits, with bold for the bright half: 0x1F gives 8 + 7 = 15. Black on black would come
    // to 0, which is the terminal's own pair and would show the character, so the glyph becomes a
    // blank instead. Grey on black uses pair 0 except in direct.
    const Case cases[] = {
        {"white on blue", ColourMode::sixteen, {'A', 0x1F}, {32, false, false, false, false, 'A'}},
        {"grey on black is curses' own pair", ColourMode::sixteen, {'A', 0x07}, {0, false, false, false, false, 'A'}},
        {"direct: grey on black keeps its pair", ColourMode::direct, {'A', 0x07}, {8, false, false, false, false, 'A'}},
        {"black on grey", ColourMode::direct, {'A', 0x70}, {113, false, false, false, false, 'A'}},
        {"blinking yellow on blue", ColourMode::sixteen, {'A', 0x9E}, {31, false, false, true, false, 'A'}},
        {"eight: bright is bold", ColourMode::eight, {'A', 0x1F}, {15, true, false, false, false, 'A'}},
        {"eight: red on black", ColourMode::eight, {'A', 0x04}, {4, false, false, false, false, 'A'}},
        {"eight: black on black hides the ink", ColourMode::eight, {'A', 0x00}, {0, false, false, false, false, ' '}},
        {"eight: dark grey on black is dim grey", ColourMode::eight, {'A', 0x08}, {0, false, true, false, false, 'A'}},
        {"eight: white on black is bold grey", ColourMode::eight, {'A', 0x0F}, {0, true, false, false, false, 'A'}},
        {"none: light background reversed", ColourMode::none, {'A', 0x70}, {0, false, false, false, true, 'A'}},
        {"none: blue background reversed", ColourMode::none, {'A', 0x17}, {0, false, false, false, true, 'A'}},
        {"none: bright is bold", ColourMode::none, {'A', 0x0F}, {0, true, false, false, false, 'A'}},
        {"none: blink", ColourMode::none, {'A', 0x87}, {0, false, false, true, false, 'A'}},
    };
    for (const Case& c : cases) {
        const CellStyle style = styleFor(c.cell, c.mode);
        EXPECT_EQ(style, c.style) << c.name << ": pair " << style.pair << " bold " << style.bold << " dim "
                                  << style.dim << " blink " << style.blink << " reverse " << style.reverse
                                  << " glyph " << int(style.glyph);
    }
}

TEST(ColourStyle, PairsDefinedForEachMode) {
    const auto sixteen = colourPairs(ColourMode::sixteen);
    // Sixteen foregrounds by eight backgrounds. An assertion that stops the test, because front,
    // back and the index below need a filled list.
    ASSERT_EQ(sixteen.size(), 128u);
    EXPECT_EQ(sixteen.front(), (ColourPair{1, 0, 0}));
    // Pairs are numbered from 1, so pair n sits at index n - 1. This is the same pair 32 that
    // white on blue gets in the style test, and the two numberings must stay in step.
    EXPECT_EQ(sixteen[32 - 1], (ColourPair{32, 15, 1}));
    EXPECT_EQ(sixteen.back(), (ColourPair{128, 15, 7}));
    EXPECT_EQ(colourPairs(ColourMode::direct), sixteen);
    const auto eight = colourPairs(ColourMode::eight);
    // Eight by eight combinations less the one numbered 0, so the numbers run from 1 to 7 * 8 + 7
    // = 63.
    ASSERT_EQ(eight.size(), 63u) << "pair 0 is the terminal's own";
    EXPECT_EQ(eight.front(), (ColourPair{1, 1, 0}));
    EXPECT_EQ(eight.back(), (ColourPair{63, 7, 7}));
    EXPECT_TRUE(colourPairs(ColourMode::none).empty());
}

TEST(CursorShape, ByStartLine) {
    const std::map<int, CursorShape> expected{
        {0, CursorShape::blinkingBlock},     {1, CursorShape::blinkingBlock},     {4, CursorShape::blinkingBlock},
        {5, CursorShape::blinkingUnderline}, {6, CursorShape::blinkingUnderline}, {7, CursorShape::blinkingUnderline},
        {-1, CursorShape::blinkingBlock},    {31, CursorShape::blinkingUnderline}};
    for (const auto& [startLine, shape] : expected)
        EXPECT_EQ(static_cast<int>(cursorShapeFor(startLine)), static_cast<int>(shape)) << "start line " << startLine;
}

TEST(CursorShape, TerminalsKnownToTakeItWithoutTerminfo) {
    struct Case {
        const char* term;
        std::map<std::string, std::string> environment;
        bool known;
    };
    // The terminal's name alone may settle it, or a variable may: screen is refused by itself but
    // accepted when TMUX is set, and dumb is accepted for one TERM_PROGRAM while another leaves
    // screen refused.
    const Case cases[] = {
        {"xterm-256color", {}, true},
        {"tmux-256color", {}, true},
        {"foot", {}, true},
        {"linux", {}, false},
        {"screen", {}, false},
        {"screen", {{"TMUX", "/tmp/tmux-1/default,1,0"}}, true},
        {"dumb", {{"TERM_PROGRAM", "WezTerm"}}, true},
        {"screen", {{"TERM_PROGRAM", "Apple_Terminal"}}, false},
        {"vt100", {{"VTE_VERSION", "7600"}}, true},
    };
    for (const Case& c : cases) {
        // Answers as getenv does, with null for a variable that is not set. The pointer leads into
        // the case's own map, which outlives the call.
        const auto lookup = [&](const char* name) -> const char* {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        };
        EXPECT_EQ(knownToTakeCursorShape(c.term, lookup), c.known) << c.term;
    }
}

}  // namespace
}  // namespace kalventor::terminal
