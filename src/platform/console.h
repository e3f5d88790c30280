#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console_device.h"
#include "platform/screen.h"

namespace kalventor {

enum class CursorVisibility { hidden, shown, unchanged };

// What a caller that borrows the screen for a while (a command's output)
// saves and gives back: the text window, the colours of the next write and
// the cursor, whose column may be the pending column 81.
struct ConsoleState {
    int windowTop = 1;
    int windowBottom = Screen::rows;
    std::uint8_t attribute = 0x07;
    Cursor cursor{};
    friend bool operator==(const ConsoleState&, const ConsoleState&) = default;
};

// How a write treats the codes 7, 9-13 and 28-31.
enum class ControlCodes {
    act,        // as controls: bell, tab, line end, home, clear, cursor moves
    showGlyphs  // as the glyphs of those codes, like every other byte
};

// The 80 x 25 colour text console: a text window, a cursor, colours and the DOS
// write rules, over a device that shows the screen and supplies keys. Rows and
// columns are 1-based. Bad rows, columns or windows throw DosError
// illegalFunctionCall (5).
class Console {
public:
    explicit Console(ConsoleDevice& device);

    void setTextWindow(int top, int bottom);
    void setTextWindow() { setTextWindow(1, Screen::rows); }
    void clearTextWindow();
    void moveCursor(int row, int column, CursorVisibility visibility = CursorVisibility::unchanged);
    // The BIOS cursor's start scan line (0 top, 7 bottom of the cell): its
    // shape only; moveCursor places it.
    void setCursorShape(int startLine);
    void setColours(int foreground, int background);

    ConsoleState saveState() const noexcept;
    // Sets window, colours and cursor as one. The cursor may stand on the
    // window's rows or on row 25, in columns 1-81: column 81 is the pending
    // column after a write into column 80, so the next character goes to the
    // next row. Anything else throws DosError illegalFunctionCall (5) and
    // changes nothing.
    void restoreState(const ConsoleState& state);

    void writeText(std::string_view text, ControlCodes controls = ControlCodes::act);
    void writeLine(std::string_view text, ControlCodes controls = ControlCodes::act);

    // Never waits: "" when no key is waiting.
    std::string pollKey();
    // Sleeps until a key may be waiting; the key loops call it between
    // empty polls instead of spinning.
    void waitForInput();
    // Polls until a key arrives, sleeping between empty polls: the busy wait
    // of a key loop without its cost.
    std::string nextKey();
    // Returns at the next key press or after `seconds` (0: no limit); the key
    // stays in the keyboard buffer.
    void waitKeyPress(int seconds);
    void beep();
    // Hands the screen to the device now if it changed since it was last
    // shown. Key reads do this by themselves; output that arrives while no key
    // is read (a command running) calls it once per piece.
    void present();
    // See ConsoleDevice::checkForEnd.
    void checkForEnd() { device_.checkForEnd(); }
    // See ConsoleDevice::setPasteTarget.
    void setPasteTarget(PasteTarget target) { device_.setPasteTarget(target); }

    const Screen& screen() const noexcept { return screen_; }

private:
    void put(std::uint8_t ch, ControlCodes controls);
    void putGlyph(std::uint8_t ch);
    void lineEnd();
    void scrollWindowUp();
    void clearRow(int row);
    void changed() noexcept { ++screen_.version; }

    ConsoleDevice& device_;
    Screen screen_;
    std::uint64_t presentedVersion_ = ~std::uint64_t{0};
};

}  // namespace kalventor
