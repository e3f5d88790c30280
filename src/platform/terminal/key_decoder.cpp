#include "platform/terminal/key_decoder.h"

#include <algorithm>
#include <array>
#include <iterator>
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
namespace scan = keys::scan;
constexpr NavigationKey homeKey{scan::home, scan::ctrlHome, scan::altHome},
    upKey{scan::up, scan::ctrlUp, scan::altUp}, pageUpKey{scan::pageUp, scan::ctrlPageUp, scan::altPageUp},
    leftKey{scan::left, scan::ctrlLeft, scan::altLeft}, rightKey{scan::right, scan::ctrlRight, scan::altRight},
    endKey{scan::end, scan::ctrlEnd, scan::altEnd}, downKey{scan::down, scan::ctrlDown, scan::altDown},
    pageDownKey{scan::pageDown, scan::ctrlPageDown, scan::altPageDown},
    insertKey{scan::insert, scan::ctrlInsert, scan::altInsert}, deleteKey{scan::del, scan::ctrlDelete, scan::altDelete};

// F1-F12 (index 0-11): alone, with Shift, Ctrl, Alt.
struct FunctionKey {
    std::uint8_t plain, shift, ctrl, alt;
};
constexpr FunctionKey functionKey(int index) {
    const auto i = static_cast<std::size_t>(index);
    return {scan::function[i], scan::shiftFunction[i], scan::ctrlFunction[i], scan::altFunction[i]};
}

// A key that takes modifiers: a navigation key or a function key.
struct ModifiableKey {
    const NavigationKey* navigation = nullptr;
    int function = -1;  // F1 is 0
};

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

std::uint8_t scanCodeOf(const ModifiableKey& key, KeyModifiers modifiers) noexcept {
    return key.navigation != nullptr ? scanCodeOf(*key.navigation, modifiers)
                                     : scanCodeOf(functionKey(key.function), modifiers);
}

// The keys that CSI and SS3 sequences both name by their final letter: the
// arrows, Home, End and F1-F4.
constexpr std::pair<char, ModifiableKey> keysByFinal[] = {
    {'A', {&upKey}},   {'B', {&downKey}},  {'C', {&rightKey}},  {'D', {&leftKey}},   {'H', {&homeKey}},
    {'F', {&endKey}},  {'P', {nullptr, 0}}, {'Q', {nullptr, 1}}, {'R', {nullptr, 2}}, {'S', {nullptr, 3}}};

// The keys of CSI n ~ by their number n.
constexpr std::pair<long, ModifiableKey> keysByNumber[] = {
    {1, {&homeKey}},      {7, {&homeKey}},      {2, {&insertKey}},    {3, {&deleteKey}},    {4, {&endKey}},
    {8, {&endKey}},       {5, {&pageUpKey}},    {6, {&pageDownKey}},  {11, {nullptr, 0}},   {12, {nullptr, 1}},
    {13, {nullptr, 2}},   {14, {nullptr, 3}},   {15, {nullptr, 4}},   {17, {nullptr, 5}},   {18, {nullptr, 6}},
    {19, {nullptr, 7}},   {20, {nullptr, 8}},   {21, {nullptr, 9}},   {23, {nullptr, 10}},  {24, {nullptr, 11}}};

// rxvt's arrows with Shift (CSI a-d) and with Ctrl (SS3 a-d).
constexpr std::pair<char, const NavigationKey*> rxvtArrows[] = {
    {'a', &upKey}, {'b', &downKey}, {'c', &rightKey}, {'d', &leftKey}};

template <typename Key, typename Value, std::size_t size>
const Value* find(const std::pair<Key, Value> (&table)[size], Key key) noexcept {
    for (const auto& [k, value] : table)
        if (k == key) return &value;
    return nullptr;
}

// CSI parameters that are not keys.
constexpr long modifyOtherKeys = 27;  // xterm: CSI 27 ; modifiers ; code ~
constexpr long pasteStart = 200, pasteEnd = 201;
constexpr long kittyRelease = 3;  // the event type of a key release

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
    if (state_ != State::ground) return lastByte_ + escapeDelay;
    if (inPaste_) return lastByte_ + pasteIdleLimit;
    return std::nullopt;
}

void KeyDecoder::expire(Clock::time_point now) {
    if (state_ == State::ground) {
        // A paste whose end never came (cut off, or its start typed by hand)
        // must not keep every command key dropped.
        if (inPaste_ && now >= lastByte_ + pasteIdleLimit) inPaste_ = false;
        return;
    }
    if (now < lastByte_ + escapeDelay) return;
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
        if (sequence_ == "\x1b[" && byte == '[' && !inPaste_) {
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
        if (!inPaste_ && byte >= 'A' && byte <= 'E') emitExtended(functionKey(byte - 'A').plain);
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
    const bool afterCarriageReturn = pasteCarriageReturn_;
    pasteCarriageReturn_ = false;
    if (byte == esc) {
        state_ = State::escape;
        sequence_ = "\x1b";
    } else if ((byte < 0x20 || byte == 0x7F) && inPaste_) {
        // Pasted text is typed, never run: a line end (CR, LF or CR LF) is
        // Enter, every other control character is dropped.
        if (byte == '\r' || (byte == '\n' && !afterCarriageReturn)) emitText(keys::enter);
        pasteCarriageReturn_ = byte == '\r';
    } else if (byte < 0x20 || byte == 0x7F) {
        emitControl(byte);
    } else if (byte < 0x80) {
        emitText(std::string(1, static_cast<char>(byte)));
    } else if (encoding_ == InputEncoding::latin1) {
        emitCharacter(byte);
    } else if (byte >= 0xC2 && byte <= 0xF4) {
        state_ = State::utf8;
        sequence_ = std::string(1, static_cast<char>(byte));
    }
    // Any other byte above 0x7F cannot start a UTF-8 character: dropped.
}

void KeyDecoder::escape(std::uint8_t byte) {
    // Inside a paste only a CSI is followed, for the paste's end: any other
    // Esc is dropped alone and what follows it is text.
    if (inPaste_ && byte != '[' && byte != esc) {
        dropSequence();
        ground(byte);
        return;
    }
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
    if (final == '~' && fields.size() == 1) {
        const long number = parameterAt(fields, 0);
        if (number == pasteStart || number == pasteEnd) {
            inPaste_ = number == pasteStart;
            return;
        }
    }
    if (inPaste_) return;  // a sequence inside a paste is no key
    const long modifierField = parameterAt(fields, 1, 0, 1);
    const long eventType = parameterAt(fields, 1, 1, 1);
    if (eventType == kittyRelease) return;  // a release: not a press
    KeyModifiers modifiers = modifiersOf(modifierField);
    // rxvt marks Shift, Ctrl and both by the final byte of CSI n ~.
    if (final == '$' || final == '^' || final == '@') {
        modifiers.shift = final != '^';
        modifiers.ctrl = final != '$';
        final = '~';
    }
    if (const auto* key = find(keysByFinal, final)) return emitExtended(scanCodeOf(*key, modifiers));
    if (const auto* arrow = find(rxvtArrows, final)) return emitExtended(scanCodeOf(**arrow, modifiers));
    switch (final) {
    case 'Z': return emitExtended(scan::shiftTab);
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
    const long number = parameterAt(fields, 0);
    if (const auto* key = find(keysByNumber, number)) return emitExtended(scanCodeOf(*key, modifiers));
    if (number == modifyOtherKeys) {
        const long code = parameterAt(fields, 2);
        if (code > 0) emitProtocolKey(static_cast<std::uint32_t>(code), std::nullopt, modifiers, {});
    }
    // F13 and beyond, ...: not keys
}

void KeyDecoder::emitProtocolKey(std::uint32_t code, std::optional<std::uint32_t> shifted, KeyModifiers modifiers,
                                 const std::vector<std::uint32_t>& text) {
    switch (code) {
    case 27: return modifiers.alt ? emitExtended(scan::altEscape) : emitKey(keys::escape);
    case 13: return modifiers.alt ? emitExtended(scan::altEnter) : emitKey(modifiers.ctrl ? "\n" : keys::enter);
    case 9:
        if (modifiers.alt) return emitExtended(scan::altTab);
        if (modifiers.ctrl) return emitExtended(scan::ctrlTab);
        return modifiers.shift ? emitExtended(scan::shiftTab) : emitKey(keys::tab);
    case 8:
    case 127: return modifiers.alt ? emitExtended(scan::altBackspace) : emitKey(keys::backspace);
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
        case '2': return emitExtended(scan::ctrl2);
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
    if (inPaste_) return;
    const auto fields = parseParameters(parameters);
    // Modifiers come as "ESC O 5 A" or "ESC O 1;5 A".
    const long modifierField = fields.size() > 1 ? parameterAt(fields, 1) : parameterAt(fields, 0);
    if (const auto* key = find(keysByFinal, final)) return emitExtended(scanCodeOf(*key, modifiersOf(modifierField)));
    if (const auto* arrow = find(rxvtArrows, final)) return emitExtended((*arrow)->ctrl);
    switch (final) {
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

void KeyDecoder::emitKey(std::string key) {
    if (!inPaste_) events_.push_back({KeyEvent::Kind::key, std::move(key)});
}

void KeyDecoder::emitText(std::string key) { events_.push_back({KeyEvent::Kind::key, std::move(key), inPaste_}); }

void KeyDecoder::emitExtended(std::uint8_t scanCode) { emitKey(keys::extended(scanCode)); }

void KeyDecoder::emitPress() { events_.push_back({KeyEvent::Kind::pressWithoutKey, {}, inPaste_}); }

void KeyDecoder::emitCharacter(char32_t ch) {
    // A typed or pasted character is text, never a command: the glyphs that
    // share their code with a key the editor acts on (a diamond is 4, Ctrl-D;
    // a left arrow 27, Esc) are dropped. Every other glyph is typed as its
    // code, the controls' too: a German keyboard types section sign and
    // pilcrow, codes 21 and 20.
    static const std::string* const commandKeys[] = {&keys::ctrlD, &keys::backspace, &keys::tab, &keys::enter,
                                                     &keys::escape};
    const auto code = cp437::fromUnicode(ch);
    const auto isCommand = [&](const std::string* key) { return static_cast<std::uint8_t>((*key)[0]) == *code; };
    // Code 0 has no glyph: a key of that code starts an extended key.
    if (!code || *code == 0 || std::any_of(std::begin(commandKeys), std::end(commandKeys), isCommand))
        return emitPress();
    emitText(std::string(1, static_cast<char>(*code)));
}

void KeyDecoder::emitControl(std::uint8_t byte) {
    switch (byte) {
    case 0x00: return emitExtended(scan::ctrl2);  // Ctrl-@, Ctrl-Space: NUL
    case 0x08:
    case 0x7F: return emitKey(keys::backspace);
    default: return emitKey(std::string(1, static_cast<char>(byte)));
    }
}

void KeyDecoder::emitAlt(char32_t ch) {
    if (ch >= 'A' && ch <= 'Z') ch += 'a' - 'A';
    if (ch >= 'a' && ch <= 'z') return emitExtended(keys::altLetterScanCode(static_cast<char>(ch)));
    if (ch >= '0' && ch <= '9') return emitExtended(scan::altDigit[ch - '0']);
    static constexpr std::pair<char32_t, std::uint8_t> others[] = {
        {'-', scan::altMinus},       {'=', scan::altEquals},        {'[', scan::altLeftBracket},
        {']', scan::altRightBracket}, {';', scan::altSemicolon},    {'\'', scan::altQuote},
        {'`', scan::altBackquote},   {'\\', scan::altBackslash},   {',', scan::altComma},
        {'.', scan::altPeriod},      {'/', scan::altSlash},         {0x1B, scan::altEscape},
        {0x7F, scan::altBackspace},  {0x08, scan::altBackspace},    {'\r', scan::altEnter},
        {'\t', scan::altTab}};
    if (const auto* scanCode = find(others, ch)) return emitExtended(*scanCode);
    if (ch == ' ') return emitKey(" ");
    emitPress();
}

}  // namespace kalventor::terminal
