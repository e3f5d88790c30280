#include "psf_font.h"

#include <zlib.h>

#include <algorithm>
#include <memory>

namespace kalventor::screenshot {

namespace {

constexpr int glyphWidth = 8;
constexpr int glyphHeight = 16;

// The two headers, as the console font format defines them.
constexpr std::uint8_t psf1Magic[2] = {0x36, 0x04};
constexpr std::uint8_t psf1Has512Glyphs = 0x01, psf1HasTable = 0x02, psf1HasSequences = 0x04;
constexpr std::uint8_t psf2Magic[4] = {0x72, 0xb5, 0x4a, 0x86};
constexpr std::uint32_t psf2HasTable = 0x01;
constexpr std::size_t psf2HeaderSize = 32;
// Markers in the character table: a sequence starts (several characters, such
// as a letter and its accent, that the glyph draws together); a glyph's entry
// ends.
constexpr std::uint16_t psf1StartSequence = 0xFFFE, psf1EndOfGlyph = 0xFFFF;
constexpr std::uint8_t psf2StartSequence = 0xFE, psf2EndOfGlyph = 0xFF;

// Reads a whole file, undoing gzip where it is compressed (gzread passes
// plain files through unchanged).
std::vector<std::uint8_t> readMaybeCompressed(const std::filesystem::path& file) {
    const std::unique_ptr<gzFile_s, int (*)(gzFile)> in(gzopen(file.c_str(), "rb"), gzclose);
    if (!in) throw FontError("cannot open the font " + file.string());
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    for (;;) {
        const int got = gzread(in.get(), chunk, sizeof chunk);
        if (got < 0) throw FontError("cannot read the font " + file.string());
        if (got == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
}

std::uint32_t le32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

constexpr char32_t malformed = 0xFFFFFFFF;

// One UTF-8 character at `at`, which moves past it; `malformed` for a byte
// that starts no character, which is passed over.
char32_t nextUtf8(const std::vector<std::uint8_t>& bytes, std::size_t& at, std::size_t end) {
    const std::uint8_t lead = bytes[at++];
    int more = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
    if (more < 0) return malformed;
    char32_t ch = more == 0 ? lead : lead & (0x3F >> more);
    for (; more > 0; --more) {
        if (at >= end || (bytes[at] & 0xC0) != 0x80) return malformed;
        ch = ch << 6 | (bytes[at++] & 0x3F);
    }
    return ch;
}

}  // namespace

PsfFont PsfFont::load(const std::filesystem::path& file) { return parse(readMaybeCompressed(file)); }

PsfFont PsfFont::parse(const std::vector<std::uint8_t>& bytes) {
    PsfFont font;
    std::size_t glyphCount = 0, glyphSize = 0, glyphsAt = 0;
    bool psf2 = false;
    if (bytes.size() >= 4 && bytes[0] == psf1Magic[0] && bytes[1] == psf1Magic[1]) {
        const std::uint8_t mode = bytes[2];
        if (bytes[3] != glyphHeight) throw FontError("the font's glyphs are not 16 pixels high");
        if ((mode & (psf1HasTable | psf1HasSequences)) == 0) throw FontError("the font has no character table");
        glyphCount = (mode & psf1Has512Glyphs) ? 512 : 256;
        glyphSize = glyphHeight;
        glyphsAt = 4;
    } else if (bytes.size() >= psf2HeaderSize && std::equal(psf2Magic, psf2Magic + 4, bytes.begin())) {
        psf2 = true;
        glyphsAt = le32(bytes, 8);
        if ((le32(bytes, 12) & psf2HasTable) == 0) throw FontError("the font has no character table");
        glyphCount = le32(bytes, 16);
        glyphSize = le32(bytes, 20);
        if (le32(bytes, 24) != glyphHeight || le32(bytes, 28) != glyphWidth || glyphSize != glyphHeight)
            throw FontError("the font's glyphs are not 8 x 16 pixels");
    } else {
        throw FontError("not a PSF console font");
    }
    if (glyphsAt > bytes.size() || glyphCount > (bytes.size() - glyphsAt) / glyphSize)
        throw FontError("the font file is cut short");

    font.glyphs_.resize(glyphCount);
    for (std::size_t g = 0; g < glyphCount; ++g)
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(glyphsAt + g * glyphSize), glyphHeight,
                    font.glyphs_[g].begin());

    // The table: for each glyph in turn, the characters it shows. Only single
    // characters matter here; sequences (a letter and its combining accent)
    // are passed over. The first glyph named for a character wins.
    std::size_t at = glyphsAt + glyphCount * glyphSize;
    for (std::size_t g = 0; g < glyphCount && at < bytes.size(); ++g) {
        bool inSequence = false;
        if (psf2) {
            while (at < bytes.size() && bytes[at] != psf2EndOfGlyph) {
                if (bytes[at] == psf2StartSequence) {
                    inSequence = true;
                    ++at;
                    continue;
                }
                const char32_t ch = nextUtf8(bytes, at, bytes.size());
                if (!inSequence && ch != malformed) font.glyphOf_.try_emplace(ch, g);
            }
            ++at;
        } else {
            while (at + 1 < bytes.size()) {
                const std::uint16_t ch = static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
                at += 2;
                if (ch == psf1EndOfGlyph) break;
                if (ch == psf1StartSequence) inSequence = true;
                else if (!inSequence) font.glyphOf_.try_emplace(ch, g);
            }
        }
    }
    return font;
}

const GlyphRows* PsfFont::glyphFor(char32_t ch) const {
    const auto found = glyphOf_.find(ch);
    return found == glyphOf_.end() ? nullptr : &glyphs_[found->second];
}

}  // namespace kalventor::screenshot
