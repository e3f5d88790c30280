#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/keys.h"

namespace kalventor::terminal {
namespace {

using namespace std::chrono_literals;
using Clock = KeyDecoder::Clock;

// Events as readable text: a key as its bytes in hex ("00 48" for Up),
// "<press>" for a press without a key, "<protocol>" for the protocol reply;
// "pasted " before what came inside a paste.
std::string describe(const KeyEvent& event) {
    if (event.pasted) {
        KeyEvent typed = event;
        typed.pasted = false;
        return "pasted " + describe(typed);
    }
    switch (event.kind) {
    case KeyEvent::Kind::pressWithoutKey: return "<press>";
    case KeyEvent::Kind::keyboardProtocol: return "<protocol>";
    case KeyEvent::Kind::key: break;
    }
    std::string text;
    for (const unsigned char c : event.key) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02X", c);
        text += (text.empty() ? "" : " ") + std::string(byte);
    }
    return text;
}

std::string printable(const std::vector<std::string>& chunks) {
    std::string text;
    for (const auto& chunk : chunks) {
        if (!text.empty()) text += " | ";
        for (const unsigned char c : chunk) {
            if (c >= 0x21 && c <= 0x7E) {
                text += static_cast<char>(c);
            } else {
                char byte[8];
                std::snprintf(byte, sizeof byte, "\\x%02X", c);
                text += byte;
            }
        }
    }
    return text;
}

std::string ext(std::uint8_t scan) { return describe({KeyEvent::Kind::key, keys::extended(scan)}); }
std::string chr(char c) { return describe({KeyEvent::Kind::key, std::string(1, c)}); }
const std::string press = "<press>";
std::string pasted(char c) { return "pasted " + chr(c); }
// The keys of a pasted text.
std::vector<std::string> pastedText(std::string_view text) {
    std::vector<std::string> keys;
    for (const char c : text) keys.push_back(pasted(c));
    return keys;
}

// Feeds each chunk as one read, a millisecond apart, then lets time run out
// so that whatever is still half read is resolved too.
std::vector<std::string> decode(const std::vector<std::string>& chunks) {
    KeyDecoder decoder;
    auto now = Clock::time_point{} + 1h;
    for (const auto& chunk : chunks) {
        decoder.feed(chunk, now);
        now += 1ms;
    }
    decoder.expire(now + 1s);
    std::vector<std::string> out;
    for (const auto& event : decoder.takeEvents()) out.push_back(describe(event));
    return out;
}

struct Case {
    std::vector<std::string> chunks;
    std::vector<std::string> events;
};

void expectAll(const std::vector<Case>& cases) {
    for (const auto& c : cases)
        EXPECT_EQ(decode(c.chunks), c.events) << "input: " << printable(c.chunks);
}

TEST(KeyDecoder, ControlCharactersAndText) {
    expectAll({
        {{"a"}, {chr('a')}},
        {{"aZ9 ~"}, {chr('a'), chr('Z'), chr('9'), chr(' '), chr('~')}},
        {{"\r"}, {chr(13)}},
        {{"\t"}, {chr(9)}},
        {{"\x7f"}, {chr(8)}},
        {{"\b"}, {chr(8)}},
        {{"\x01\x1a"}, {chr(1), chr(26)}},
        // The keys a tty would turn into signals or flow control.
        {{"\x03\x1a\x13\x11\x1c"}, {chr(3), chr(26), chr(19), chr(17), chr(28)}},
        {{std::string(1, '\0')}, {ext(3)}},
    });
}

TEST(KeyDecoder, NavigationKeysInEveryCommonForm) {
    expectAll({
        {{"\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D"}, {ext(72), ext(80), ext(77), ext(75)}},
        {{"\x1bOA", "\x1bOB", "\x1bOC", "\x1bOD"}, {ext(72), ext(80), ext(77), ext(75)}},
        {{"\x1b[H", "\x1bOH", "\x1b[1~", "\x1b[7~"}, {ext(71), ext(71), ext(71), ext(71)}},
        {{"\x1b[F", "\x1bOF", "\x1b[4~", "\x1b[8~"}, {ext(79), ext(79), ext(79), ext(79)}},
        {{"\x1b[2~", "\x1b[3~", "\x1b[5~", "\x1b[6~"}, {ext(82), ext(83), ext(73), ext(81)}},
        // Shift leaves the scan code alone; Ctrl and Alt have their own.
        {{"\x1b[1;2A", "\x1b[1;5C", "\x1b[1;5D", "\x1b[1;3B"}, {ext(72), ext(116), ext(115), ext(160)}},
        {{"\x1b[3;5~", "\x1b[5;5~", "\x1b[6;3~", "\x1b[1;5H"}, {ext(147), ext(132), ext(161), ext(119)}},
        {{"\x1bO5D", "\x1bO1;5C"}, {ext(115), ext(116)}},
        // rxvt: modifiers in the final byte, Ctrl arrows in SS3.
        {{"\x1b[2$", "\x1b[5^", "\x1b[a", "\x1bOd"}, {ext(82), ext(132), ext(72), ext(115)}},
        {{"\x1b[Z"}, {ext(15)}},
    });
}

TEST(KeyDecoder, FunctionKeys) {
    expectAll({
        {{"\x1bOP", "\x1bOQ", "\x1bOR", "\x1bOS"}, {ext(59), ext(60), ext(61), ext(62)}},
        {{"\x1b[11~", "\x1b[12~", "\x1b[13~", "\x1b[14~"}, {ext(59), ext(60), ext(61), ext(62)}},
        {{"\x1b[15~", "\x1b[17~", "\x1b[18~", "\x1b[19~"}, {ext(63), ext(64), ext(65), ext(66)}},
        {{"\x1b[20~", "\x1b[21~", "\x1b[23~", "\x1b[24~"}, {ext(67), ext(68), ext(133), ext(134)}},
        {{"\x1b[[A", "\x1b[[E"}, {ext(59), ext(63)}},  // linux console
        {{"\x1b[1;2P", "\x1b[15;5~", "\x1b[1;3S", "\x1b[24;3~", "\x1b[23;2~"},
         {ext(84), ext(98), ext(107), ext(140), ext(135)}},
        {{"\x1bO2P"}, {ext(84)}},
    });
}

TEST(KeyDecoder, AltWithACharacter) {
    expectAll({
        {{"\x1bq", "\x1b" "a", "\x1bz", "\x1bM"}, {ext(16), ext(30), ext(44), ext(50)}},
        {{"\x1b" "1", "\x1b" "0", "\x1b="}, {ext(120), ext(129), ext(131)}},
        {{"\x1b\x7f", "\x1b\r"}, {ext(14), ext(28)}},
    });
}

TEST(KeyDecoder, TypedUnicodeBecomesItsCodePage437Byte) {
    expectAll({
        {{"\xc3\xa9"}, {chr('\x82')}},                  // e acute
        {{"\xe2\x94\x80"}, {chr('\xc4')}},              // box drawing horizontal
        {{"\xe2\x8c\x82"}, {chr('\x7f')}},              // house: a glyph beyond ASCII
        {{"\xc2\xa0"}, {chr('\xff')}},                  // no-break space
        {{"\xe2\x82\xac" "x"}, {press, chr('x')}},     // euro sign: no such byte
        {{"\xf0\x9f\x98\x80"}, {press}},                // emoji
        {{"\xff" "a"}, {chr('a')}},                     // not UTF-8
        {{"\xc3" "a"}, {chr('a')}},                     // a broken character is dropped, not what follows
        {{"\xe0\x80\x80"}, {}},                         // overlong form
        {{"\xed\xa0\x80"}, {}},                         // surrogate
    });
}

TEST(KeyDecoder, GlyphsOfControlCodesAreTypedUnlessTheyWouldActAsCommands) {
    expectAll({
        {{"\xc2\xa7"}, {chr('\x15')}},      // section sign, code 21
        {{"\xc2\xb6"}, {chr('\x14')}},      // pilcrow, code 20
        {{"\xe2\x98\xba"}, {chr('\x01')}},  // smiling face, code 1
        {{"\xe2\x97\x99"}, {chr('\x0a')}},  // inverse white circle, code 10
        {{"\xe2\x86\x92"}, {chr('\x1a')}},  // right arrow, code 26
        // The codes of Ctrl-D, Backspace, Tab, Enter and Esc: dropped.
        {{"\xe2\x99\xa6"}, {press}},  // diamond, 4
        {{"\xe2\x97\x98"}, {press}},  // inverse bullet, 8
        {{"\xe2\x97\x8b"}, {press}},  // white circle, 9
        {{"\xe2\x99\xaa"}, {press}},  // note, 13
        {{"\xe2\x86\x90"}, {press}},  // left arrow, 27
    });
    KeyDecoder latin1(InputEncoding::latin1);
    latin1.feed("\xa7\xb6", Clock::time_point{});
    EXPECT_EQ(latin1.takeEvents(), (std::vector<KeyEvent>{{KeyEvent::Kind::key, "\x15"}, {KeyEvent::Kind::key, "\x14"}}));
}

TEST(KeyDecoder, APasteIsTypedTextWithLineEndsAsEnter) {
    expectAll({
        {{"\x1b[200~col1\tcol2\tcol3\x1b[201~"}, pastedText("col1col2col3")},
        // CR, LF and CR LF are one Enter each; LF CR is two line ends.
        {{"\x1b[200~a\rb\nc\r\nd\n\re\x1b[201~"}, pastedText("a\rb\rc\rd\r\re")},
        // Every other control and every CSI sequence inside is dropped; any
        // other Esc is dropped alone, not taken for Alt, SS3 or the start of
        // a string with what follows.
        {{"\x1b[200~\x04\x08\x7f\x1b\x1bq\x1b[A\x1b[3~\x1b[97;5u\x01x\x1b[201~"}, pastedText("qx")},
        {{"\x1b[200~X\x1bY\x1bOP\x1bPBCD\rE\x1b]F\x1b_G\x1b[201~"}, pastedText("XYOPPBCD\rE]F_G")},
        {{"\x1b[200~Q\x1b[[\x1b[201~Z"}, {pasted('Q'), chr('Z')}},  // not a linux function key
        {{"\x1b[200~\xc2\xa7\xe2\x99\xa6\x1b[201~"}, {pasted('\x15'), "pasted " + press}},
        // After its end keys are keys again.
        {{"\x1b[200~a\x1b[201~\t\x1b[A"}, {pasted('a'), chr(9), ext(72)}},
        // In pieces, a CR LF split between reads, the end marker too.
        {{"\x1b[2", "00~a\r", "\nb\x1b[20", "1~\r"}, {pasted('a'), pasted(13), pasted('b'), chr(13)}},
    });
}

TEST(KeyDecoder, APasteThatNeverEndsStopsAfterASecondWithoutInput) {
    const auto t0 = Clock::time_point{} + 1h;
    KeyDecoder decoder;
    decoder.feed("\x1b[200~a", t0);
    EXPECT_EQ(decoder.deadline(), t0 + KeyDecoder::pasteIdleLimit);
    decoder.feed("\t", t0 + 500ms);
    decoder.expire(t0 + 500ms + KeyDecoder::pasteIdleLimit - 1ms);
    decoder.feed("\t", t0 + 1400ms);
    decoder.expire(t0 + 1400ms + KeyDecoder::pasteIdleLimit);
    EXPECT_FALSE(decoder.deadline());
    decoder.feed("\t", t0 + 3s);
    EXPECT_EQ(decoder.takeEvents(),
              (std::vector<KeyEvent>{{KeyEvent::Kind::key, "a", true}, {KeyEvent::Kind::key, keys::tab}}));
}

TEST(KeyDecoder, SequencesNotUnderstoodAreDroppedWhole) {
    expectAll({
        {{"\x1b[?62;22cx"}, {chr('x')}},                      // device attributes reply
        {{"\x1b[>1;4000;15cx"}, {chr('x')}},
        {{"\x1b]11;rgb:0000/0000/0000\x07x"}, {chr('x')}},    // OSC ended by BEL
        {{"\x1b]11;rgb:0000/0000/0000\x1b\\x"}, {chr('x')}},  // ... and by ST
        {{"\x1bP1$r0m\x1b\\x"}, {chr('x')}},                  // DCS
        {{"\x1b_Gi=1;OK\x1b\\x"}, {chr('x')}},                // APC
        {{"\x1b[9999Xx", "\x1b[1;5Ex", "\x1b[25~x"}, {chr('x'), chr('x'), chr('x')}},
        {{"\x1b[" + std::string(200, '1') + "~x"}, {chr('x')}},  // absurdly long
        {{"\x1bO~x"}, {chr('x')}},
        // Broken off by a new sequence: the first is dropped, the second counts.
        {{"\x1b[1;\x1b[A"}, {ext(72)}},
        {{"\x1b[1;5"}, {}},  // never finished
        {{"\x1b]0;title"}, {}},
    });
}

TEST(KeyDecoder, KittyKeyboardProtocol) {
    expectAll({
        {{"\x1b[?1u"}, {"<protocol>"}},
        {{"\x1b[97u", "\x1b[97;2u", "\x1b[97;2;65u", "\x1b[49:33;2u"}, {chr('a'), chr('A'), chr('A'), chr('!')}},
        {{"\x1b[233;;233u"}, {chr('\x82')}},
        {{"\x1b[99;5u", "\x1b[115;5u", "\x1b[92;5u", "\x1b[122;6u"}, {chr(3), chr(19), chr(28), chr(26)}},
        {{"\x1b[97;3u", "\x1b[49;3u"}, {ext(30), ext(120)}},
        {{"\x1b[27u", "\x1b[13u", "\x1b[9u", "\x1b[127u", "\x1b[9;2u"},
         {chr(27), chr(13), chr(9), chr(8), ext(15)}},
        // Modifier keys alone are presses without a key; releases are nothing.
        {{"\x1b[57441u", "\x1b[57442;5u", "\x1b[57443;3u", "\x1b[57358;65u"}, {press, press, press, press}},
        {{"\x1b[97;1:3u", "\x1b[57441;2:3u", "\x1b[1;1:3A"}, {}},
        {{"\x1b[97;1:2u", "\x1b[1;1:1A"}, {chr('a'), ext(72)}},  // repeat and explicit press
        {{"\x1b[57399u", "\x1b[57414u", "\x1b[57419u", "\x1b[57426;5u"}, {chr('0'), chr(13), ext(72), ext(147)}},
        {{"\x1b[57376u", "\x1b[57428u"}, {press, press}},  // F13, media keys
        {{"\x1b[27;5;99~"}, {chr(3)}},                      // xterm modifyOtherKeys
    });
}

TEST(KeyDecoder, SplitAndJoinedReads) {
    expectAll({
        {{"\x1b", "[", "A"}, {ext(72)}},
        {{"\x1b[1;", "5C"}, {ext(116)}},
        {{"\x1bO", "P"}, {ext(59)}},
        {{"\xe2\x94", "\x80"}, {chr('\xc4')}},
        {{"\x1b]11;rgb:", "0000/0000/0000\x1b", "\\x"}, {chr('x')}},
        {{"\x1b[A\x1b[B\x1bOCq\x1b[6~"}, {ext(72), ext(80), ext(77), chr('q'), ext(81)}},
        {{"\x1b\x1b[A"}, {chr(27), ext(72)}},  // Esc, then Up
        {{"\x1b\x1b"}, {chr(27), chr(27)}},
    });
}

TEST(KeyDecoder, LoneEscIsTheEscKeyAfterTheDelay) {
    const auto t0 = Clock::time_point{} + 1h;
    KeyDecoder decoder;
    decoder.feed("\x1b", t0);
    EXPECT_EQ(decoder.deadline(), t0 + KeyDecoder::escapeDelay);
    decoder.expire(t0 + KeyDecoder::escapeDelay - 1ms);
    EXPECT_TRUE(decoder.takeEvents().empty()) << "Esc must wait for what may follow it";
    decoder.expire(t0 + KeyDecoder::escapeDelay);
    EXPECT_EQ(decoder.takeEvents(), (std::vector<KeyEvent>{{KeyEvent::Kind::key, keys::escape}}));
    EXPECT_TRUE(decoder.idle());
    EXPECT_FALSE(decoder.deadline());

    // What comes after the delay stands alone: Esc then x, not Alt+X.
    decoder.feed("\x1b", t0 + 1s);
    decoder.expire(t0 + 1s + KeyDecoder::escapeDelay);
    decoder.feed("x", t0 + 2s);
    EXPECT_EQ(decoder.takeEvents(),
              (std::vector<KeyEvent>{{KeyEvent::Kind::key, keys::escape}, {KeyEvent::Kind::key, "x"}}));

    // Within the delay, the rest of a sequence completes it; each byte
    // read restarts the delay.
    decoder.feed("\x1b", t0 + 3s);
    decoder.expire(t0 + 3s + 20ms);
    decoder.feed("[1;", t0 + 3s + 20ms);
    decoder.expire(t0 + 3s + 40ms);
    decoder.feed("5A", t0 + 3s + 40ms);
    EXPECT_EQ(decoder.takeEvents(), (std::vector<KeyEvent>{{KeyEvent::Kind::key, keys::extended(141)}}));
}

TEST(KeyDecoder, EscAndOneByteLeftAloneIsAlt) {
    expectAll({
        {{"\x1b["}, {ext(26)}},  // Alt+[
        {{"\x1bO"}, {ext(24)}},  // Alt+O
        {{"\x1bP"}, {ext(25)}},  // Alt+P
        {{"\x1b]"}, {ext(27)}},  // Alt+]
        {{"\x1b]0"}, {}},        // more than one byte: a string that never ended
    });
}

TEST(KeyDecoder, Latin1Input) {
    KeyDecoder decoder(InputEncoding::latin1);
    decoder.feed("\xe9\xa4", Clock::time_point{});
    // e acute is code 130; the currency sign has no code.
    EXPECT_EQ(decoder.takeEvents(),
              (std::vector<KeyEvent>{{KeyEvent::Kind::key, "\x82"}, {KeyEvent::Kind::pressWithoutKey, {}}}));
}

}  // namespace
}  // namespace kalventor::terminal
