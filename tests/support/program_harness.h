#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/run_program.h"
#include "platform/console.h"
#include "platform/dos/dos_settings.h"
#include "platform/dos/file_services.h"
#include "program/program.h"
#include "screen_text.h"
#include "scripted_keyboard.h"
#include "temp_dir.h"
#include "view/command_screen.h"

namespace kalventor::testing {

// A whole program over a scripted keyboard, an in-memory screen and a C:
// drive in a temporary directory of its own.
struct ProgramHarness {
    static DosSettings settingsFor(const TempDir& driveC) {
        DosSettings settings;
        settings.drives['C'] = driveC.path();
#ifdef KALVENTOR_COMMAND_PATH
        settings.builtinInterpreter = KALVENTOR_COMMAND_PATH;
#endif
        return settings;
    }

    ProgramHarness() = default;
    // With settings of the test's own over the temporary C: drive, such as
    // a printer or a command interpreter.
    explicit ProgramHarness(const std::function<void(DosSettings&)>& adjust)
        : files{adjusted(settingsFor(driveC), adjust), commandScreen} {}
    // With the files' host calls taken from `hostCalls` (some made to fail).
    explicit ProgramHarness(const dos::HostCalls& hostCalls) : files{settingsFor(driveC), commandScreen, hostCalls} {}

    TempDir driveC;
    ScriptedKeyboard keyboard;
    Console console{keyboard};
    CommandScreen commandScreen{console};
    FileServices files{settingsFor(driveC), commandScreen};
    Program program{console, files};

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

private:
    static DosSettings adjusted(DosSettings settings, const std::function<void(DosSettings&)>& adjust) {
        adjust(settings);
        return settings;
    }
};

// Keys for a script: letters and digits as themselves.
inline std::vector<std::string> typed(const std::string& text) {
    std::vector<std::string> keys;
    for (const char ch : text) keys.emplace_back(1, ch);
    return keys;
}

}  // namespace kalventor::testing

namespace kalventor {

// Key scripts joined: `otherFiles + typed("A.BAT") + std::vector{keys::enter}`.
inline std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace kalventor
