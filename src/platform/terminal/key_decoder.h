#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalventor::terminal {

// How the terminal encodes characters beyond ASCII: UTF-8 in a UTF-8 locale,
// otherwise one byte each, taken as Latin-1.
enum class InputEncoding { utf8, latin1 };

struct KeyModifiers {
    bool shift = false, alt = false, ctrl = false;
};

struct KeyEvent {
    enum class Kind {
        key,              // `key` is the program's key string
        pressWithoutKey,  // a press that gives no key (Shift alone, an unmapped key)
        keyboardProtocol  // the terminal answered the keyboard-protocol query
    };
    Kind kind = Kind::key;
    std::string key;
    bool pasted = false;  // it came inside a bracketed paste
    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// Turns the bytes a terminal sends into the program's keys (see keys.h):
// control characters, UTF-8 text, the escape sequences of xterm and its kin
// (CSI, SS3, CSI n ~, with modifiers, modifyOtherKeys), the linux console, rxvt,
// and the kitty keyboard protocol (CSI u). Bracketed paste (CSI 200 ~ to
// CSI 201 ~) is typed as text: its characters and line ends only, no command
// keys. Anything it does not understand is
// dropped whole, terminal replies and strings (OSC, DCS, APC) included.
//
// A sequence may arrive in pieces; the half read is kept here. Esc alone is
// told from the start of a sequence by time: when nothing follows it within
// `escapeDelay`, `expire` makes it the Esc key. The clock is passed in, so a
// test moves time instead of sleeping.
class KeyDecoder {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds escapeDelay{25};
    // A paste still open after this long without input has lost its end.
    static constexpr std::chrono::milliseconds pasteIdleLimit{1000};

    explicit KeyDecoder(InputEncoding encoding = InputEncoding::utf8) noexcept : encoding_(encoding) {}

    // `now` is when the bytes were read.
    void feed(std::string_view bytes, Clock::time_point now);
    // Resolves a sequence that has had nothing new for `escapeDelay`: Esc
    // alone is the Esc key, Esc and one byte is Alt with that byte, anything
    // longer is dropped. Call it only when no input is waiting, so a sequence
    // read late is not cut in two.
    void expire(Clock::time_point now);
    // When `expire` will act, if a sequence is half read or a paste open.
    std::optional<Clock::time_point> deadline() const noexcept;
    bool idle() const noexcept { return state_ == State::ground; }

    // The events decoded since the last call, oldest first.
    std::vector<KeyEvent> takeEvents();

private:
    enum class State { ground, escape, csi, linuxFunction, ss3, string, stringEscape, utf8 };

    void feedByte(std::uint8_t byte);
    void ground(std::uint8_t byte);
    void escape(std::uint8_t byte);
    void finishCsi(char final);
    void finishSs3(char final);
    void finishUtf8();  // a continuation byte has just been added
    void dropSequence() noexcept;

    void emitKey(std::string key);   // a key, dropped inside a paste
    void emitText(std::string key);  // a typed character or a paste's Enter
    void emitExtended(std::uint8_t scanCode);
    void emitPress();
    void emitCharacter(char32_t ch);
    void emitControl(std::uint8_t byte);
    void emitAlt(char32_t ch);

    void emitProtocolKey(std::uint32_t code, std::optional<std::uint32_t> shifted, KeyModifiers modifiers,
                         const std::vector<std::uint32_t>& text);

    InputEncoding encoding_;
    State state_ = State::ground;
    std::string sequence_;  // the bytes of the half-read sequence, Esc included
    bool inPaste_ = false;
    bool pasteCarriageReturn_ = false;  // the last byte was a pasted CR: an LF now ends no line
    Clock::time_point lastByte_{};
    std::vector<KeyEvent> events_;
};

}  // namespace kalventor::terminal
