#pragma once

#include <chrono>
#include <deque>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "key_script.h"
#include "platform/console_device.h"

namespace kalventor::screenshot {

// Thrown once every step has been played and the program waits again: the
// run is over.
struct ScriptFinished {};

// A screen that did not show what the script expected: the picture would
// not show what it is meant to.
struct ExpectationFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A keyboard that plays a key script to a whole program, and the display it
// shows its screen on. Steps are played only while the program waits, so each
// key arrives as a user's would: at the moment the program asks for one, after
// the screen it drew before asking. Expectations and pictures are taken from
// that screen.
class ScriptPlayer : public ConsoleDevice {
public:
    ScriptPlayer(std::vector<ScriptStep> steps, std::filesystem::path pictureDirectory);

    void present(const Screen& screen) override { shown_ = screen; }
    std::string takeKey() override;
    void waitForInput() override;
    void waitKeyPress(int seconds) override;
    void beep() override {}

    // The pictures written so far, in order.
    const std::vector<std::filesystem::path>& pictures() const noexcept { return pictures_; }

private:
    // Plays the steps up to the next key, which is then waiting. Stops early,
    // with nothing waiting, when `limit` of time has passed first.
    void playUntilKey(std::chrono::milliseconds limit);
    void check(const ExpectText& expected) const;
    void shoot(const TakeShot& shot);

    std::deque<ScriptStep> steps_;
    std::filesystem::path pictureDirectory_;
    std::deque<std::string> waiting_;
    Screen shown_{};
    std::vector<std::filesystem::path> pictures_;
};

}  // namespace kalventor::screenshot
