#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/console.h"

namespace kalventor::testing {

// One step of the rendering test: a change to the console, applied on top
// of all the steps before it. The probe draws them through the real terminal
// device; the test applies them to a console of its own for the expected
// screen.
struct RenderScene {
    std::string name;
    std::function<void(Console&)> apply;
};

// Every glyph and every colour pair with and without blink, then the cursor
// shown, moved and hidden, then small updates of the kinds a program makes
// (a word, a colour change alone, a scroll, a cleared window, the bottom-right
// corner), so the curses optimiser's output is checked cell by cell.
std::vector<RenderScene> renderScenes();

}  // namespace kalventor::testing
