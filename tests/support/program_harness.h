#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/run_program.h"
#include "platform/console.h"
#include "screen_text.h"
#include "scripted_keyboard.h"

namespace kalventor::testing {

// A whole program over a scripted keyboard and an in-memory screen.
struct ProgramHarness {
    ScriptedKeyboard keyboard;
    Console console{keyboard};
    Program program{console};

    // The title screen gives way by itself, so the keys typed next reach
    // the menu bar of a fresh main screen.
    ProgramHarness& pastTitleScreen() {
        keyboard.idle(std::chrono::seconds(8));
        return *this;
    }
    ProgramHarness& type(const std::vector<std::string>& keys) {
        keyboard.type(keys);
        return *this;
    }

    // Runs from start-up until the program ends or waits for a key the
    // script does not have. True when the program ended by itself.
    bool run() {
        try {
            result = runProgram(program);
            return true;
        } catch (const ScriptExhausted&) {
            return false;
        }
    }

    const Screen& screen() const { return console.screen(); }
    std::string dump() const { return testing::dump(console.screen()); }

    RunResult result;
};

// Keys for a script: letters and digits as themselves.
inline std::vector<std::string> typed(const std::string& text) {
    std::vector<std::string> keys;
    for (const char ch : text) keys.emplace_back(1, ch);
    return keys;
}

}  // namespace kalventor::testing
