#include "platform/terminal/key_decoder.h"

#include <array>
#include <charconv>

#include "platform/keys.h"
#include "platform/cp437.h"
#include "platform/utf8.h"

namespace kalventor::terminal {

namespace {

constexpr std::uint8_t esc = 0x1B;
// Longest CSI kept; longer ones are not keys and are dropped when they end.
constexpr std::size_t longestSequence = 64;

// The navigation keys and their BIOS scan codes: alone (Shift too), with
// Ctrl, with Alt.
struct NavigationKey {
    std::uint8_t plain, ctrl, alt;
};
constexpr NavigationKey homeKey{71, 119, 151}, upKey{72, 141, 152}, pageUpKey{73, 132, 153},
    leftKey{75, 115, 155}, rightKey{77, 116, 157}, endKey{79, 117, 159}, downKey{80, 145, 160},
    pageDownKey{81, 118, 161}, insertKey{82, 146, 162}, deleteKey{83, 147, 163};

// F1-F12 (index 0-11): alone, with Shift, Ctrl, Alt.
struct FunctionKey {
    std::uint8_t plain, shift, ctrl, alt;
};
constexpr FunctionKey functionKey(int index) {
    if (index < 10)
        return {static_cast<std::uint8_t>(59 + index), static_cast<std::uint8_t>(84 + index),
                static_cast<std::uint8_t>(94 + index), static_cast<std::uint8_t>(104 + index)};
    return {static_cast<std::uint8_t>(133 + index - 10), static_cast<std::uint8_t>(135 + index - 10),
            static_cast<std::uint8_t>(137 + index - 10), static_cast<std::uint8_t>(139 + index - 10)};
}

// xterm's modifier parameter: 1, plus 1 for Shift, 2 for Alt, 4 for Ctrl.
KeyModifiers modifiersOf(long field) noexcept {
    const unsigned bits = field > 1 ? static_cast<unsigned>(field - 1) : 0;
    return {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
}

// Shift does not change a navigation key.
std::uint8_t scanCodeOf(const NavigationKey& key, KeyModifiers modifiers) noexcept {
    return modifiers.ctrl ? key.ctrl : modifiers.alt ? key.alt : key.plain;
}

std::uint8_t scanCodeOf(const FunctionKey& key, KeyModifiers modifiers) noexcept {
    return modifiers.alt ? key.alt : modifiers.ctrl ? key.ctrl : modifiers.shift ? key.shift : key.plain;
}

// The keys that CSI and SS3 sequences both name by their final letter: the
// arrows, Home, End and F1-F4.
std::optional<std::uint8_t> scanCodeOfFinal(char final, KeyModifiers modifiers) noexcept {
    switch (final) {
    case 'A': return scanCodeOf(upKey, modifiers);
    case 'B': return scanCodeOf(downKey, modifiers);
    case 'C': return scanCodeOf(rightKey, modifiers);
    case 'D': return scanCodeOf(leftKey, modifiers);
    case 'H': return scanCodeOf(homeKey, modifiers);
    case 'F': return scanCodeOf(endKey, modifiers);
    case 'P': return scanCodeOf(functionKey(0), modifiers);
    case 'Q': return scanCodeOf(functionKey(1), modifiers);
    case 'R': return scanCodeOf(functionKey(2), modifiers);
    case 'S': return scanCodeOf(functionKey(3), modifiers);
    default: return std::nullopt;
    }
}

// Key numbers of the kitty keyboard protocol outside Unicode's characters.
namespace kitty {
constexpr std::uint32_t capsLock = 57358, numLock = 57360, scrollLock = 57359;
constexpr std::uint32_t keypad0 = 57399, keypad9 = 57408, keypadBegin = 57427;
constexpr std::uint32_t leftShift = 57441, isoLevel5Shift = 57454;
constexpr std::uint32_t privateUseFirst = 57344, privateUseLast = 63743;
}  // namespace kitty

// One parameter of a CSI: its sub-parameters (split at ':'); -1 where empty.
using Parameter = std::vector<long>;

std::vector<Parameter> parseParameters(std::string_view text) {
    std::vector<Parameter> parameters(1);
    long* current = nullptr;
    parameters.back().push_back(-1);
    current = &parameters.back().back();
    for (const char c : text) {
        if (c == ';') {
            parameters.emplace_back(1, -1);
            current = &parameters.back().back();
        } else if (c == ':') {
            parameters.back().push_back(-1);
            current = &parameters.back().back();
        } else if (c >= '0' && c <= '9') {
            if (*current < 0) *current = 0;
            if (*current < 10'000'000) *current = *current * 10 + (c - '0');
        }
    }
    return parameters;
}

long parameterAt(const std::vector<Parameter>& parameters, std::size_t index, std::size_t sub = 0,
                 long absent = -1) {
    if (index >= parameters.size() || sub >= parameters[index].size()) return absent;
    const long value = parameters[index][sub];
    return value < 0 ? absent : value;
}

constexpr bool isFinalByte(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }
constexpr bool isParameterOrIntermediate(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x3F; }

}  // namespace

void KeyDecoder::feed(std::string_view bytes, Clock::time_point now) {
    for (const char c : bytes) feedByte(static_cast<std::uint8_t>(c));
    lastByte_ = now;
}

std::optional<KeyDecoder::Clock::time_point> KeyDecoder::deadline() const noexcept {
    if (state_ == State::ground) return std::nullopt;
    return lastByte_ + escapeDelay;
}

void KeyDecoder::expire(Clock::time_point now) {
    if (state_ == State::ground || now < lastByte_ + escapeDelay) return;
    if (state_ == State::escape)
        emitKey(keys::escape);
    else if (sequence_.size() == 2 && state_ != State::utf8)
        emitAlt(static_cast<unsigned char>(sequence_[1]));  // Esc [, Esc O, Esc P ... typed with Alt
    dropSequence();
}

std::vector<KeyEvent> KeyDecoder::takeEvents() {
    std::vector<KeyEvent> events;
    events.swap(events_);
    return events;
}

void KeyDecoder::dropSequence() noexcept {
    state_ = State::ground;
    sequence_.clear();
}

void KeyDecoder::feedByte(std::uint8_t byte) {
    switch (state_) {
    case State::ground: ground(byte); return;
    case State::escape: escape(byte); return;
    case State::csi:
        if (sequence_ == "\x1b[" && byte == '[') {
            state_ = State::linuxFunction;
        } else if (byte == '$' || isFinalByte(byte)) {
            // rxvt ends Shift+navigation keys with '$', an intermediate byte
            // anywhere else; no reply a terminal sends us ends that way.
            if (sequence_.size() > longestSequence)
                dropSequence();
            else
                finishCsi(static_cast<char>(byte));
        } else if (isParameterOrIntermediate(byte)) {
            if (sequence_.size() <= longestSequence) sequence_ += static_cast<char>(byte);
        } else {
            dropSequence();  // broken off: the byte starts something new
            ground(byte);
        }
        return;
    case State::linuxFunction:
        dropSequence();
        if (byte >= 'A' && byte <= 'E') emitExtended(functionKey(byte - 'A').plain);
        return;
    case State::ss3:
        if ((byte >= '0' && byte <= '9') || byte == ';') {
            if (sequence_.size() <= longestSequence) sequence_ += static_cast<char>(byte);
        } else if (isFinalByte(byte)) {
            finishSs3(static_cast<char>(byte));
        } else {
            dropSequence();
            ground(byte);
        }
        return;
    case State::string:
        // The body of OSC, DCS, APC, PM and SOS is not kept, only its end sought.
        if (byte == 0x07) {
            dropSequence();
        } else if (byte == esc) {
            state_ = State::stringEscape;
        } else if (sequence_.size() < 3) {
            sequence_ += static_cast<char>(byte);  // enough to tell Alt from a string
        }
        return;
    case State::stringEscape:
        dropSequence();
        if (byte != '\\') {  // not a string terminator: the Esc begins anew
            state_ = State::escape;
            sequence_ = "\x1b";
            escape(byte);
        }
        return;
    case State::utf8:
        if (byte >= 0x80 && byte <= 0xBF) {
            sequence_ += static_cast<char>(byte);
            finishUtf8();
        } else {
            dropSequence();
            ground(byte);
        }
        return;
    }
}

void KeyDecoder::ground(std::uint8_t byte) {
    if (byte == esc) {
        state_ = State::escape;
        sequence_ = "\x1b";
    } else if (byte < 0x20 || byte == 0x7F) {
        emitControl(byte);
    } else if (byte < 0x80) {
        emitKey(std::string(1, static_cast<char>(byte)));
    } else if (encoding_ == InputEncoding::latin1) {
        emitCharacter(byte);
    } else if (byte >= 0xC2 && byte <= 0xF4) {
        state_ = State::utf8;
        sequence_ = std::string(1, static_cast<char>(byte));
    }
    // Any other byte above 0x7F cannot start a UTF-8 character: dropped.
}

void KeyDecoder::escape(std::uint8_t byte) {
    switch (byte) {
    case esc: emitKey(keys::escape); return;  // the first Esc was alone; the second may start something
    case '[': state_ = State::csi; break;
    case 'O': state_ = State::ss3; break;
    case 'P':
    case ']':
    case '_':
    case '^':
    case 'X': state_ = State::string; break;
    default:
        dropSequence();
        if (byte < 0x80) {
            emitAlt(byte);
        } else {
            ground(byte);  // Alt with a character beyond ASCII: the character alone
        }
        return;
    }
    sequence_ += static_cast<char>(byte);
}

void KeyDecoder::finishUtf8() {
    char32_t ch;
    std::size_t length;
    const utf8::Decoded decoded = utf8::decode(sequence_, ch, length);
    if (decoded == utf8::Decoded::incomplete) return;
    dropSequence();
    // Overlong forms, surrogates and values beyond Unicode are not characters.
    if (decoded == utf8::Decoded::character) emitCharacter(ch);
}

void KeyDecoder::finishCsi(char final) {
    const std::string text = sequence_.substr(2);
    dropSequence();
    if (!text.empty() && text.front() >= '<' && text.front() <= '?') {
        // Private replies: only the answer to the keyboard-protocol query
        // (CSI ? flags u) matters; device attributes and the like are dropped.
        if (text.front() == '?' && final == 'u') events_.push_back({KeyEvent::Kind::keyboardProtocol, {}});
        return;
    }
    const auto fields = parseParameters(text);
    const long modifierField = parameterAt(fields, 1, 0, 1);
    const long eventType = parameterAt(fields, 1, 1, 1);
    if (eventType == 3) return;  // a release (kitty protocol): not a press
    KeyModifiers modifiers = modifiersOf(modifierField);
    // rxvt marks Shift, Ctrl and both by the final byte of CSI n ~.
    if (final == '$' || final == '^' || final == '@') {
        modifiers.shift = final != '^';
        modifiers.ctrl = final != '$';
        final = '~';
    }
    auto navigation = [&](const NavigationKey& key) { emitExtended(scanCodeOf(key, modifiers)); };
    auto function = [&](int index) { emitExtended(scanCodeOf(functionKey(index), modifiers)); };
    if (const auto scanCode = scanCodeOfFinal(final, modifiers)) return emitExtended(*scanCode);
    switch (final) {
    case 'Z': return emitExtended(15);  // Shift+Tab
    // rxvt: Shift with the arrows.
    case 'a': return navigation(upKey);
    case 'b': return navigation(downKey);
    case 'c': return navigation(rightKey);
    case 'd': return navigation(leftKey);
    case 'u': {
        // kitty: CSI code[:shifted[:base]] ; modifiers[:event] ; text u
        const long code = parameterAt(fields, 0);
        if (code < 0) return;
        const long shifted = parameterAt(fields, 0, 1);
        std::vector<std::uint32_t> text;
        if (fields.size() > 2)
            for (const long ch : fields[2])
                if (ch > 0) text.push_back(static_cast<std::uint32_t>(ch));
        return emitProtocolKey(static_cast<std::uint32_t>(code),
                               shifted > 0 ? std::optional<std::uint32_t>(shifted) : std::nullopt, modifiers, text);
    }
    case '~': break;
    default: return;  // not a key
    }
    switch (parameterAt(fields, 0)) {
    case 1:
    case 7: return navigation(homeKey);
    case 2: return navigation(insertKey);
    case 3: return navigation(deleteKey);
    case 4:
    case 8: return navigation(endKey);
    case 5: return navigation(pageUpKey);
    case 6: return navigation(pageDownKey);
    case 11: return function(0);
    case 12: return function(1);
    case 13: return function(2);
    case 14: return function(3);
    case 15: return function(4);
    case 17: return function(5);
    case 18: return function(6);
    case 19: return function(7);
    case 20: return function(8);
    case 21: return function(9);
    case 23: return function(10);
    case 24: return function(11);
    case 27: {
        // xterm's modifyOtherKeys: CSI 27 ; modifiers ; code ~
        const long code = parameterAt(fields, 2);
        if (code > 0) emitProtocolKey(static_cast<std::uint32_t>(code), std::nullopt, modifiers, {});
        return;
    }
    default: return;  // F13 and beyond, paste brackets, ...: not keys
    }
}

void KeyDecoder::emitProtocolKey(std::uint32_t code, std::optional<std::uint32_t> shifted, KeyModifiers modifiers,
                                 const std::vector<std::uint32_t>& text) {
    switch (code) {
    case 27: return modifiers.alt ? emitExtended(1) : emitKey(keys::escape);
    case 13: return modifiers.alt ? emitExtended(28) : emitKey(modifiers.ctrl ? "\n" : keys::enter);
    case 9:
        if (modifiers.alt) return emitExtended(165);
        if (modifiers.ctrl) return emitExtended(148);
        return modifiers.shift ? emitExtended(15) : emitKey(keys::tab);
    case 8:
    case 127: return modifiers.alt ? emitExtended(14) : emitKey(keys::backspace);
    default: break;
    }
    if (code >= kitty::leftShift && code <= kitty::isoLevel5Shift) return emitPress();
    if (code == kitty::capsLock || code == kitty::numLock || code == kitty::scrollLock) return emitPress();
    if (code >= kitty::keypad0 && code <= kitty::keypadBegin) {
        if (!text.empty()) {
            for (const auto ch : text) emitCharacter(ch);
            return;
        }
        if (code <= kitty::keypad9) return emitKey(std::string(1, static_cast<char>('0' + code - kitty::keypad0)));
        static constexpr std::array<const NavigationKey*, 10> keypadNavigation{
            &leftKey, &rightKey, &upKey, &downKey, &pageUpKey, &pageDownKey, &homeKey, &endKey, &insertKey, &deleteKey};
        static constexpr char keypadSymbols[] = "./*-+\r=,";  // decimal .. separator
        const std::uint32_t index = code - kitty::keypad9 - 1;
        if (index < 8) {
            if (keypadSymbols[index] == '\r') return emitKey(keys::enter);
            return emitKey(std::string(1, keypadSymbols[index]));
        }
        if (index - 8 < keypadNavigation.size()) {
            return emitExtended(scanCodeOf(*keypadNavigation[index - 8], modifiers));
        }
        return emitPress();  // keypad 5 without Num Lock
    }
    if (code >= kitty::privateUseFirst && code <= kitty::privateUseLast) return emitPress();  // F13-F35, media
    if (modifiers.ctrl && !modifiers.alt) {
        char32_t ch = code;
        if (ch >= 'A' && ch <= 'Z') ch += 'a' - 'A';
        if (ch >= 'a' && ch <= 'z') return emitKey(std::string(1, static_cast<char>(ch - 'a' + 1)));
        switch (ch) {
        case '@':
        case ' ':
        case '2': return emitExtended(3);
        case '[': return emitKey(keys::escape);
        case '\\': return emitKey("\x1c");
        case ']': return emitKey("\x1d");
        case '^':
        case '6': return emitKey("\x1e");
        case '_':
        case '-': return emitKey("\x1f");
        default: return emitPress();
        }
    }
    if (modifiers.alt) return emitAlt(code);
    if (!text.empty()) {
        for (const auto ch : text) emitCharacter(ch);
        return;
    }
    if (modifiers.shift && shifted) return emitCharacter(*shifted);
    if (modifiers.shift && code >= 'a' && code <= 'z') return emitCharacter(code - 'a' + 'A');
    emitCharacter(code);
}

void KeyDecoder::finishSs3(char final) {
    const std::string parameters = sequence_.substr(2);
    dropSequence();
    const auto fields = parseParameters(parameters);
    // Modifiers come as "ESC O 5 A" or "ESC O 1;5 A".
    const long modifierField = fields.size() > 1 ? parameterAt(fields, 1) : parameterAt(fields, 0);
    if (const auto scanCode = scanCodeOfFinal(final, modifiersOf(modifierField))) return emitExtended(*scanCode);
    switch (final) {
    // rxvt: Ctrl with the arrows.
    case 'a': return emitExtended(upKey.ctrl);
    case 'b': return emitExtended(downKey.ctrl);
    case 'c': return emitExtended(rightKey.ctrl);
    case 'd': return emitExtended(leftKey.ctrl);
    // The keypad in application mode.
    case 'M': return emitKey(keys::enter);
    case 'X': return emitKey("=");
    default:
        if (final >= 'j' && final <= 'y') {
            static constexpr char keypad[] = "*+,-./0123456789";
            emitKey(std::string(1, keypad[final - 'j']));
        }
        return;  // anything else: not a key
    }
}

void KeyDecoder::emitKey(std::string key) { events_.push_back({KeyEvent::Kind::key, std::move(key)}); }

void KeyDecoder::emitExtended(std::uint8_t scanCode) { emitKey(keys::extended(scanCode)); }

void KeyDecoder::emitPress() { events_.push_back({KeyEvent::Kind::pressWithoutKey, {}}); }

void KeyDecoder::emitCharacter(char32_t ch) {
    // A typed or pasted character is text, never a command: the glyphs of the
    // codes 1-31 (a diamond is 4, Ctrl-D; a left arrow 27, Esc) are dropped
    // rather than read as the control keys they share a code with.
    const auto code = cp437::fromUnicode(ch);
    if (code && *code >= 32)
        emitKey(std::string(1, static_cast<char>(*code)));
    else
        emitPress();
}

void KeyDecoder::emitControl(std::uint8_t byte) {
    switch (byte) {
    case 0x00: return emitExtended(3);  // Ctrl-@, Ctrl-Space: NUL with the scan code of 2
    case 0x08:
    case 0x7F: return emitKey(keys::backspace);
    default: return emitKey(std::string(1, static_cast<char>(byte)));
    }
}

void KeyDecoder::emitAlt(char32_t ch) {
    if (ch >= 'A' && ch <= 'Z') ch += 'a' - 'A';
    if (ch >= 'a' && ch <= 'z') return emitExtended(keys::altLetterScanCode(static_cast<char>(ch)));
    if (ch >= '1' && ch <= '9') return emitExtended(static_cast<std::uint8_t>(120 + ch - '1'));
    static constexpr std::array<std::pair<char32_t, std::uint8_t>, 17> others{{
        {'0', 129}, {'-', 130}, {'=', 131}, {'[', 26}, {']', 27}, {';', 39}, {'\'', 40}, {'`', 41},
        {'\\', 43}, {',', 51}, {'.', 52}, {'/', 53}, {0x1B, 1}, {0x7F, 14}, {0x08, 14}, {'\r', 28},
        {'\t', 165}}};
    for (const auto& [c, scan] : others)
        if (c == ch) return emitExtended(scan);
    if (ch == ' ') return emitKey(" ");
    emitPress();
}

}  // namespace kalventor::terminal
