#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen.h"
#include "platform/terminal/colour_style.h"
#include "platform/terminal/curses_wide.h"
#include "platform/terminal/cursor_shape.h"
#include "platform/terminal/output_sink.h"

namespace kalventor::terminal {

// Paints the screen model at the terminal's top-left through curses: only
// what changed since the last paint, in the colours the terminal has, with
// the cursor in the shape of the BIOS cursor where the terminal can show
// shapes. A terminal smaller than 80 x 25 gets one line asking for that size
// instead, and the screen back whole once it grows.
//
// What it sends beyond curses (the cursor shape) goes to the sink. A paint
// that changes what giving the terminal back must undo returns true; the
// bytes are then `modesToUndo`.
//
// Pre: curses has started on the terminal (CursesScreen) and stays while
// this exists.
class ScreenPainter {
public:
    // `utf8`: the terminal shows code page 437 glyphs as Unicode, else as
    // ASCII stand-ins.
    ScreenPainter(OutputSink& out, std::string_view term, bool utf8);
    ScreenPainter(const ScreenPainter&) = delete;
    ScreenPainter& operator=(const ScreenPainter&) = delete;

    // The screen to show from now on, painted by the next `paint` or
    // `paintIfPending`.
    void keep(const Screen& screen) noexcept {
        shown_ = screen;
        haveScreen_ = true;
        paintPending_ = true;
    }
    [[nodiscard]] bool paint();
    [[nodiscard]] bool paintIfPending() { return paintPending_ && paint(); }
    // The terminal's cells are unknown (a resize, a return from a stop):
    // paints everything anew, the size notice included, once there is
    // anything to show.
    [[nodiscard]] bool paintAnew();

    // Whether the terminal shows the size notice instead of the screen.
    bool showsSizeNotice() const noexcept { return tooSmall_; }

    // What turns off the cursor shape the painter asked for: "" while the
    // terminal shows its own.
    std::string_view modesToUndo() const noexcept;
    // The terminal was given back, which gave it its own cursor shape again.
    void forgetCursorShape() noexcept { shownShape_ = CursorShape::terminalDefault; }

private:
    static bool terminalTooSmall() noexcept;
    void paintSizeNotice();
    void paintOntoBlank();
    void putCells(int row, int first, int count);
    [[nodiscard]] bool showCursor();
    [[nodiscard]] bool sendCursorShape(CursorShape shape);
    cchar_t cellFor(Cell cell);
    void definePair(int number);

    OutputSink& out_;
    bool utf8_;
    ColourMode colours_ = ColourMode::none;
    std::vector<ColourPair> pairs_;  // every pair the mode may use, by number from 1
    std::vector<bool> pairDefined_;  // by number: given to curses yet
    bool cursorShapes_ = false;
    std::string cursorShapeTemplate_;  // terminfo Ss, or "" for plain DECSCUSR
    CursorShape shownShape_ = CursorShape::terminalDefault;

    Screen shown_{};  // the screen as last kept
    bool haveScreen_ = false;
    bool paintPending_ = false;  // shown_ is not painted yet
    std::array<std::array<Cell, Screen::columns>, Screen::rows> drawn_{};  // what curses holds
    bool drawnValid_ = false;
    bool blankIsCursesOwn_ = false;  // the model's blank cell is curses' own blank
    bool cursesBlank_ = false;       // every cell curses holds is blank
    bool tooSmall_ = false;
};

}  // namespace kalventor::terminal
