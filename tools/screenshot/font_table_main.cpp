// Build step: the 256 glyphs of code page 437 from Debian's console fonts,
// written as a C++ table that the screenshot tool compiles in.
//
//     kalventor-font-table OUTPUT.inc FONT.psf.gz [FONT.psf.gz ...]
//
// No one console font has every glyph of the PC's character set, so each
// code takes its glyph from the first font that has it.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "psf_font.h"

namespace {

using kalventor::screenshot::GlyphRows;
using kalventor::screenshot::PsfFont;

// Characters the fonts have under another name: codes 16 and 17, the
// triangles pointing right and left, are the "pointers" U+25BA and U+25C4 in
// code page 437 and the "triangles" U+25B6 and U+25C0 in the fonts.
struct Alias {
    char32_t character;
    char32_t drawnAs;
};
constexpr Alias aliases[] = {{U'\u25BA', U'\u25B6'}, {U'\u25C4', U'\u25C0'}};

std::optional<GlyphRows> glyphOf(std::uint8_t code, const std::vector<PsfFont>& fonts) {
    // Code 0 shows as a blank on the PC; no font names a glyph for it.
    if (code == 0) return GlyphRows{};
    const char32_t ch = kalventor::cp437::toUnicode(code);
    for (const PsfFont& font : fonts) {
        if (const GlyphRows* glyph = font.glyphFor(ch)) return *glyph;
        for (const Alias& alias : aliases)
            if (alias.character == ch)
                if (const GlyphRows* glyph = font.glyphFor(alias.drawnAs)) return *glyph;
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: kalventor-font-table OUTPUT.inc FONT...\n";
        return 2;
    }
    std::vector<PsfFont> fonts;
    try {
        for (int i = 2; i < argc; ++i) fonts.push_back(PsfFont::load(argv[i]));
    } catch (const kalventor::screenshot::FontError& error) {
        std::cerr << "kalventor-font-table: " << error.what() << '\n';
        return 1;
    }

    std::string table = "// Made by kalventor-font-table from the console fonts; not to be edited.\n";
    std::vector<int> missing;
    for (int code = 0; code < 256; ++code) {
        const auto glyph = glyphOf(static_cast<std::uint8_t>(code), fonts);
        if (!glyph) missing.push_back(code);
        table += "{{";
        for (int row = 0; row < 16; ++row) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", glyph ? (*glyph)[static_cast<std::size_t>(row)] : 0);
            table += hex;
            if (row < 15) table += ",";
        }
        table += "}},\n";
    }
    if (!missing.empty()) {
        std::cerr << "kalventor-font-table: no font has a glyph for the codes";
        for (const int code : missing) std::cerr << ' ' << code;
        std::cerr << '\n';
        return 1;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out << table;
    if (!out.flush()) {
        std::cerr << "kalventor-font-table: cannot write " << argv[1] << '\n';
        return 1;
    }
    return 0;
}
