/*
 * Picks a cursor shape from a scan line, and judges from TERM and then the environment whether the
 * terminal accepts one.
 */
#include "platform/terminal/cursor_shape.h"

namespace kalventor::terminal {

namespace {

// A BIOS cursor from this scan line down shows as an underline.
constexpr int underlineFrom = 5;

// substr stops at the text's end, so a text shorter than the prefix compares unequal.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

CursorShape cursorShapeFor(int startLine) noexcept {
    return startLine >= underlineFrom ? CursorShape::blinkingUnderline : CursorShape::blinkingBlock;
}

bool knownToTakeCursorShape(std::string_view term, const EnvironmentLookup& environment) {
    for (const std::string_view kin : {"xterm", "tmux", "foot", "alacritty", "wezterm", "kitty", "vte", "gnome"})
        if (startsWith(term, kin)) return true;
    // Being set is enough here: even an empty value counts.
    for (const char* variable : {"TMUX", "VTE_VERSION", "KITTY_WINDOW_ID", "WEZTERM_PANE", "ALACRITTY_WINDOW_ID"})
        if (environment(variable) != nullptr) return true;
    // This variable's value matters, and it must match whole and in case.
    const char* program = environment("TERM_PROGRAM");
    return program != nullptr && (std::string_view(program) == "WezTerm" || std::string_view(program) == "tmux");
}

}  // namespace kalventor::terminal
