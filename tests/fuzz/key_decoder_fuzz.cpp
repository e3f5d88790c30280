// Any bytes from a terminal, in any pieces and at any pace, decode to well
// formed keys: one character, or character 0 and a scan code.
#include <chrono>
#include <cstdint>
#include <string_view>

#include "platform/terminal/key_decoder.h"

using kalventor::terminal::InputEncoding;
using kalventor::terminal::KeyDecoder;
using kalventor::terminal::KeyEvent;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    KeyDecoder decoder((data[0] & 1) != 0 ? InputEncoding::utf8 : InputEncoding::latin1);
    auto now = KeyDecoder::Clock::time_point{};
    for (std::size_t i = 1; i < size;) {
        // Each piece's first byte sets its length and the time before the next.
        const std::size_t length = std::min<std::size_t>(1 + data[i] % 7, size - i);
        decoder.feed(std::string_view(reinterpret_cast<const char*>(data + i), length), now);
        now += std::chrono::milliseconds(data[i] % 40);
        decoder.expire(now);
        for (const KeyEvent& event : decoder.takeEvents()) {
            if (event.kind != KeyEvent::Kind::key) continue;
            const bool character = event.key.size() == 1;
            const bool extended = event.key.size() == 2 && event.key[0] == '\0';
            if (!character && !extended) __builtin_trap();
        }
        i += length;
    }
    return 0;
}
