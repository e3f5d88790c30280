// The screenshot tool: its key scripts, the console font it reads, how it
// draws a screen, and the PNG files it writes, read back with libpng.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "case_names.h"
#include "key_script.h"
#include "platform/keys.h"
#include "png_writer.h"
#include "psf_font.h"
#include "screen_image.h"
#include "script_player.h"
#include "script_run.h"
#include "temp_dir.h"
#include "vga_font.h"

namespace kalventor::screenshot {
namespace {

using kalventor::testing::TempDir;

// ---- Key scripts ----

std::vector<std::string> keysOf(const std::vector<ScriptStep>& steps) {
    // Picks out the key presses in their order. get_if gives null for waits, expectations and
    // pictures, which are passed over.
    std::vector<std::string> keys;
    for (const ScriptStep& step : steps)
        if (const auto* key = std::get_if<PressKey>(&step)) keys.push_back(key->key);
    return keys;
}

TEST(KeyScript, ReadsEveryKindOfStep) {
    // The line with `key` ends in a backslash, which is a key here and does not continue the line.
    // The `type` line ends in CR LF, and its CR must not become a key.
    const auto steps = parseKeyScript(
        "# a comment\n"
        "\n"
        "wait 8\n"
        "key f Down Enter Ctrl-D Space \\\n"
        "type A:\\ é\r\n"
        "expect 2 46 UNTITLED.BAT\n"
        "shot main.png\n");
    // One wait, six named keys, five typed characters, one expectation and one picture: 14 steps,
    // which puts the last two at 12 and 13.
    ASSERT_EQ(steps.size(), 14u);
    EXPECT_EQ(std::get<PassTime>(steps[0]).duration, std::chrono::seconds(8));
    EXPECT_EQ(keysOf(steps), (std::vector<std::string>{"f", keys::down, "\r", "\x04", " ", "\\", "A", ":", "\\", " ",
                                                       "\x82"}))
        << "type keeps the blank and turns é into its code page 437 code";
    const auto& expected = std::get<ExpectText>(steps[12]);
    EXPECT_EQ(expected.row, 2);
    EXPECT_EQ(expected.column, 46);
    EXPECT_EQ(expected.text, "UNTITLED.BAT");
    EXPECT_EQ(std::get<TakeShot>(steps[13]).file, "main.png");
}

TEST(KeyScript, FunctionKeysByName) {
    // F5 follows from F1 (59 + 4 = 63), but F12 lies outside that run: 134, not 70. A lone "F" is
    // still the letter.
    EXPECT_EQ(keysOf(parseKeyScript("key F1 F5 F12 F\n")),
              (std::vector<std::string>{keys::extended(59), keys::extended(63), keys::extended(134), "F"}));
}

// `error` is the whole message, line number included, since the test compares it as it stands.
struct BadScript {
    std::string name;
    std::string text;
    std::string error;
};

// GoogleTest finds this by the argument's namespace and prints the case's name in place of its raw
// bytes.
void PrintTo(const BadScript& c, std::ostream* os) { *os << c.name; }

class KeyScriptError : public ::testing::TestWithParam<BadScript> {};

TEST_P(KeyScriptError, NamesTheLineAndWhatIsWrong) {
    try {
        parseKeyScript(GetParam().text);
        // Reached when the bad script was accepted. FAIL returns from the test and throws nothing,
        // so the handler below does not see it.
        FAIL() << "no error";
    } catch (const ScriptError& error) {
        EXPECT_EQ(std::string(error.what()), GetParam().error);
    }
}

// Lines are counted from 1, and an error in the second line is reported there. In the case past
// the row's end, "ABC" from column 79 would reach column 81, one more than the row has.
INSTANTIATE_TEST_SUITE_P(
    KeyScript, KeyScriptError,
    ::testing::Values(
        BadScript{"an unknown step", "wait 1\npress f\n", "line 2: unknown step \"press\""},
        BadScript{"an unknown key name", "key PageDown\n", "line 1: no key is named \"PageDown\""},
        BadScript{"a key step with no key", "key\n", "line 1: key names no key"},
        BadScript{"a function key past F12", "key F13\n", "line 1: no key is named \"F13\""},
        BadScript{"a wait of no time", "wait 0\n", "line 1: wait needs a number of seconds above 0"},
        BadScript{"a wait that is no number", "wait 8s\n", "line 1: \"8s\" is not a number"},
        BadScript{"an expectation off the screen", "expect 26 1 X\n",
                  "line 1: expect needs a row 1-25, a column 1-80 and text that fits on the row"},
        BadScript{"an expectation past the row's end", "expect 1 79 ABC\n",
                  "line 1: expect needs a row 1-25, a column 1-80 and text that fits on the row"},
        BadScript{"a picture outside the output directory", "shot ../main.png\n",
                  "line 1: shot needs a file name (no directory: pictures go to the output directory)"},
        BadScript{"a character code page 437 does not have", "type \xe2\x82\xac\n",
                  "line 1: text that is not UTF-8 or has a character outside code page 437's 32-255"}),
    testing::CaseName{});

// ---- Console fonts ----

// A PSF 2 font of two 8 x 16 glyphs: glyph 0 blank, glyph 1 a frame, named
// for 'A' and U+2500 and, in a sequence that must not count, for 'B'.
std::vector<std::uint8_t> smallPsf2() {
    // These 32 bytes are the header; two glyphs of 16 bytes and then the character table follow.
    // The test of refused fonts changes bytes 12 and 28 and cuts the file by position, so the
    // layout must stay as it is.
    std::vector<std::uint8_t> bytes{0x72, 0xb5, 0x4a, 0x86, 0, 0, 0, 0, 32, 0, 0, 0, 1, 0, 0, 0,
                                    2,    0,    0,    0,    16, 0, 0, 0, 16, 0, 0, 0, 8, 0, 0, 0};
    bytes.insert(bytes.end(), 16, 0x00);
    bytes.push_back(0xFF);
    bytes.insert(bytes.end(), 14, 0x81);
    bytes.push_back(0xFF);
    // The first 0xFF ends the entry of glyph 0, which has no names. Glyph 1 then has 'A', the
    // UTF-8 form of U+2500 and, after 0xFE, the sequence of 'B' with an accent.
    bytes.insert(bytes.end(), {0xFF, 'A', 0xE2, 0x94, 0x80, 0xFE, 'B', 0xCC, 0x81, 0xFF});
    return bytes;
}

TEST(ConsoleFont, FindsAGlyphByAnyCharacterItIsNamedFor) {
    const PsfFont font = PsfFont::parse(smallPsf2());
    const GlyphRows frame{0xFF, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81,
                          0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0xFF};
    // Asserted first, because the next line follows the pointer, which is null for a character
    // without a glyph.
    ASSERT_NE(font.glyphFor(U'A'), nullptr);
    EXPECT_EQ(*font.glyphFor(U'A'), frame);
    ASSERT_NE(font.glyphFor(U'\u2500'), nullptr);
    EXPECT_EQ(*font.glyphFor(U'\u2500'), frame);
    EXPECT_EQ(font.glyphFor(U'B'), nullptr) << "a letter named only in a sequence with an accent";
    EXPECT_EQ(font.glyphFor(U'C'), nullptr);
}

TEST(ConsoleFont, ReadsVersionOneFontsToo) {
    // 256 glyphs; glyph 65 is full; its table entry names 'A' (0x41).
    std::vector<std::uint8_t> bytes{0x36, 0x04, 0x02, 16};
    for (int glyph = 0; glyph < 256; ++glyph) bytes.insert(bytes.end(), 16, glyph == 65 ? 0xFF : 0x00);
    // Each glyph needs its end mark of two 0xFF bytes, even with no name, because the entries
    // belong to the glyphs by their order. Names are 16-bit values here, low byte first, not
    // UTF-8.
    for (int glyph = 0; glyph < 256; ++glyph) {
        if (glyph == 65) bytes.insert(bytes.end(), {0x41, 0x00});
        bytes.insert(bytes.end(), {0xFF, 0xFF});
    }
    const PsfFont font = PsfFont::parse(bytes);
    ASSERT_NE(font.glyphFor(U'A'), nullptr);
    EXPECT_EQ((*font.glyphFor(U'A'))[7], 0xFF);
}

// Each bad font is the good one with a single change, so one cause leads to each message.
TEST(ConsoleFont, RefusesWhatItCannotUse) {
    std::vector<std::uint8_t> wide = smallPsf2();
    wide[28] = 9;  // 9 pixels wide
    std::vector<std::uint8_t> noTable = smallPsf2();
    noTable[12] = 0;
    std::vector<std::uint8_t> cut = smallPsf2();
    // Leaves the header and 8 of the 32 glyph bytes that it promises.
    cut.resize(40);
    for (const auto& [bytes, error] : std::vector<std::pair<std::vector<std::uint8_t>, std::string>>{
             {wide, "the font's glyphs are not 8 x 16 pixels"},
             {noTable, "the font has no character table"},
             {cut, "the font file is cut short"},
             {{'P', 'N', 'G', 0}, "not a PSF console font"}}) {
        try {
            PsfFont::parse(bytes);
            // ADD_FAILURE records the failure and goes on, so the other fonts are still tried;
            // FAIL would end the loop.
            ADD_FAILURE() << "no error for " << error;
        } catch (const FontError& failure) {
            EXPECT_EQ(std::string(failure.what()), error);
        }
    }
}

// The glyphs the build took from Debian's fonts: every code that is not a
// blank on the PC has some pixel lit, and the block characters are exact.
TEST(ConsoleFont, TheBuiltTableHasEveryGlyphOfCodePage437) {
    const auto& font = vgaFont();
    for (int code = 1; code < 256; ++code) {
        // These two codes are blanks on the PC too, so an empty glyph is right for them. Code 0 is
        // left out by the loop and checked below.
        if (code == 32 || code == 255) continue;  // blank and no-break blank
        const GlyphRows& glyph = font[static_cast<std::size_t>(code)];
        EXPECT_NE(glyph, GlyphRows{}) << "code " << code << " has no glyph";
    }
    EXPECT_EQ(font[0], GlyphRows{});
    EXPECT_EQ(font[32], GlyphRows{});
    const GlyphRows full{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const GlyphRows lowerHalf{0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const GlyphRows leftHalf{0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0,
                             0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0};
    EXPECT_EQ(font[0xDB], full);
    // Sixteen rows from the top: the lower half block lights the last eight. In a row the highest
    // bit is the leftmost pixel, so 0xF0 is the left half. Exact shapes matter because
    // neighbouring blocks must join without a gap.
    EXPECT_EQ(font[0xDC], lowerHalf);
    EXPECT_EQ(font[0xDD], leftHalf);
}

// ---- Drawing the screen ----

Screen blankScreen() {
    // Attribute 0x07 is light grey on black: the low four bits are the character's colour, the
    // next three the background, and the top bit is blink.
    Screen screen;
    for (auto& row : screen.cells) row.fill(Cell{' ', 0x07});
    return screen;
}

// A font in which only 'X' has pixels: the left column of its top row and
// the whole of its bottom row.
std::array<GlyphRows, 256> testFont() {
    // The braces zero the whole table, so a pixel in a character's colour can come from an 'X' or
    // from the cursor and from nothing else.
    std::array<GlyphRows, 256> font{};
    font['X'][0] = 0x80;
    font['X'][15] = 0xFF;
    return font;
}

TEST(DrawScreen, EachCellIsItsGlyphInItsColours) {
    Screen screen = blankScreen();
    // 0x1E splits into background 1 and foreground 14. The glyph's one lit pixel in its top row
    // gives 14 at (0, 0) and 1 next to it.
    screen.at(1, 1) = Cell{'X', 0x1E};    // yellow on blue
    // 0xCF has the blink bit set, background 4 and foreground 15. Cell (25, 80) starts at x = 79 x
    // 8 = 632 and y = 24 x 16 = 384.
    screen.at(25, 80) = Cell{'X', 0xCF};  // blinking bright white on red
    const ScreenImage image = drawScreen(screen, testFont());
    EXPECT_EQ(image.at(0, 0), 14);
    EXPECT_EQ(image.at(1, 0), 1);
    EXPECT_EQ(image.at(7, 1), 1);
    EXPECT_EQ(image.at(7, 15), 14);
    EXPECT_EQ(image.at(8, 0), 0) << "cell (1, 2) is a blank, light grey on black";
    EXPECT_EQ(image.at(632, 384), 15) << "a blinking character in its visible phase";
    EXPECT_EQ(image.at(633, 384), 4) << "the background has three bits: blink is not bright red";
    EXPECT_EQ(image.at(639, 399), 15);
}

struct CursorCase {
    std::string name;
    Cursor cursor;
    int x;
    int firstY;  // the two rows of pixels that show it
};

void PrintTo(const CursorCase& c, std::ostream* os) { *os << c.name; }

class DrawCursor : public ::testing::TestWithParam<CursorCase> {};

TEST_P(DrawCursor, IsTwoScanLinesInTheCharactersColour) {
    Screen screen = blankScreen();
    // Blanks have no lit pixels, so colour 14 inside these cells can be the cursor alone.
    screen.at(3, 80) = Cell{' ', 0x4E};  // yellow on red
    screen.at(3, 10) = Cell{' ', 0x4E};
    screen.cursor = GetParam().cursor;
    const ScreenImage image = drawScreen(screen, testFont());
    const int x = GetParam().x, y = GetParam().firstY;
    // The row of pixels just above must still be background, which pins the cursor's upper edge.
    EXPECT_EQ(image.at(x, y - 1), 4);
    EXPECT_EQ(image.at(x, y), 14);
    EXPECT_EQ(image.at(x + 7, y + 1), 14);
}

INSTANTIATE_TEST_SUITE_P(
    DrawScreen, DrawCursor,
    ::testing::Values(CursorCase{"an underline", Cursor{3, 10, true, 7}, 72, 46},
                      CursorCase{"a line near the top", Cursor{3, 10, true, 1}, 72, 34},
                      CursorCase{"pending past column 80 shows in column 80", Cursor{3, 81, true, 7}, 632, 46}),
    testing::CaseName{});

TEST(DrawScreen, AHiddenCursorIsNotDrawn) {
    Screen screen = blankScreen();
    screen.cursor = Cursor{1, 1, false, 7};
    const ScreenImage image = drawScreen(screen, testFont());
    EXPECT_EQ(image.at(0, 14), 0);
}

// ---- PNG files ----

struct ReadBack {
    // Width and height stay 0 until the whole file has been read, so a test must assert the width
    // before it looks at pixels.
    png_uint_32 width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    std::uint32_t at(int x, int y) const {
        // Three bytes to a pixel, row after row; the result is packed as 0xRRGGBB.
        const std::size_t i = (static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 3;
        return static_cast<std::uint32_t>(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
    }
};

ReadBack readPng(const std::filesystem::path& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ReadBack back;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return back;
    // Set between the two libpng calls because PNG_IMAGE_SIZE depends on it. libpng converts the
    // stored pixels to RGB, however the file holds them.
    image.format = PNG_FORMAT_RGB;
    back.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, back.rgb.data(), 0, nullptr)) return back;
    back.width = image.width;
    back.height = image.height;
    return back;
}

TEST(WritePng, TheFileShowsThePixelsInTheVgaColours) {
    TempDir out;
    ScreenImage image;
    image.pixels[0] = 1;
    image.pixels[1] = 14;
    // The last pixel, in column 639 of row 399. The untouched pixels are colour 0, which is why
    // (2, 0) is expected to be black.
    image.pixels[ScreenImage::width * 399 + 639] = 7;
    writePng(image, out / "picture.png");
    const ReadBack back = readPng(out / "picture.png");
    ASSERT_EQ(back.width, 640u);
    ASSERT_EQ(back.height, 400u);
    EXPECT_EQ(back.at(0, 0), 0x0000AAu);
    EXPECT_EQ(back.at(1, 0), 0xFFFF55u);
    EXPECT_EQ(back.at(2, 0), 0x000000u);
    EXPECT_EQ(back.at(639, 399), 0xAAAAAAu);
    // No partly written file may remain beside the finished picture.
    EXPECT_FALSE(std::filesystem::exists(out / "picture.png.part"));
}

TEST(WritePng, AFileThatCannotBeWrittenIsAnErrorAndLeavesNothing) {
    TempDir out;
    EXPECT_THROW(writePng(ScreenImage{}, out / "missing" / "picture.png"), PngError);
    // The missing directory must not be created on the way to the error either.
    EXPECT_TRUE(std::filesystem::is_empty(out.path()));
}

// ---- A whole script ----

TEST(PlayScript, PicturesShowTheProgramAsTheUserSeesIt) {
    TempDir driveC, out;
    // The wait of 8 seconds takes the program past its title screen, so that the H key opens the
    // Help list at the menu bar.
    const auto pictures = playScript(
        "expect 11 30 +/- KALVENTOR +/-\n"
        "shot title.png\n"
        "wait 8\n"
        "key h\n"
        "expect 5 27 General\n"
        "shot help-list.png\n",
        driveC.path(), KALVENTOR_COMMAND_PATH, out.path());
    ASSERT_EQ(pictures, (std::vector<std::filesystem::path>{out / "title.png", out / "help-list.png"}));
    const ReadBack title = readPng(out / "title.png");
    ASSERT_EQ(title.width, 640u);
    // A cell's left edge is (column - 1) x 8 and its top (row - 1) x 16, so row 5, column 39
    // starts at (304, 64).
    EXPECT_EQ(title.at(39 * 8 - 8, 4 * 16), 0xAAAAAAu) << "the band at row 5, column 39, light grey";
    EXPECT_EQ(title.at(37 * 8 - 8, 4 * 16), 0x000000u) << "beside it the screen is black";
    const ReadBack list = readPng(out / "help-list.png");
    // Taken eight pixels down, in the middle of row 3.
    EXPECT_EQ(list.at(26 * 8 - 8, 2 * 16 + 8), 0xAA0000u) << "the highlighted item, on red";
}

TEST(PlayScript, AScreenThatIsNotAsExpectedStopsTheScriptBeforeItsPicture) {
    TempDir driveC, out;
    try {
        playScript("wait 8\nexpect 2 46 CONFIG.SYS\nshot main.png\n", driveC.path(), KALVENTOR_COMMAND_PATH, out.path());
        FAIL() << "no error";
    } catch (const ExpectationFailed& error) {
        // The message quotes as many characters as were expected: ten, so "UNTITLED.BAT" is cut to
        // "UNTITLED.B".
        EXPECT_EQ(std::string(error.what()), "row 2, column 46 shows \"UNTITLED.B\", not \"CONFIG.SYS\"");
    }
    // The failed expectation throws before the `shot` step is reached, so the output directory
    // stays empty.
    EXPECT_TRUE(std::filesystem::is_empty(out.path()));
}

}  // namespace
}  // namespace kalventor::screenshot
