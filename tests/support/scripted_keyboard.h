#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/console_device.h"

namespace kalventor::testing {

// Thrown when the program waits for a key and the script has none left: the
// run ends there, and a test catches it instead of hanging.
struct ScriptExhausted : std::runtime_error {
    ScriptExhausted() : std::runtime_error("the key script ran out while the program waited for a key") {}
};

// A keyboard that plays a script. Keys are pressed only when the program
// waits (waitForInput or waitKeyPress), one step at a time, so a poll that
// finds the buffer empty sees what a real poll would. A step may press several
// keys at once (typed ahead) or let time pass without a key.
class ScriptedKeyboard : public ConsoleDevice {
public:
    struct Step {
        std::vector<std::string> keys;       // pressed together
        std::chrono::milliseconds idle{0};   // time that passes before them
    };

    ScriptedKeyboard() = default;
    explicit ScriptedKeyboard(const std::vector<std::string>& keys) { type(keys); }

    // One step per key.
    ScriptedKeyboard& type(const std::vector<std::string>& keys);
    // All the keys in one step: typed ahead, waiting in the buffer together.
    ScriptedKeyboard& typeAhead(const std::vector<std::string>& keys);
    // Time passes with no key.
    ScriptedKeyboard& idle(std::chrono::milliseconds duration);

    void present(const Screen& screen) override;
    std::string takeKey() override;
    void waitForInput() override;
    void waitKeyPress(int seconds) override;
    void beep() override {
        ++beeps_;
        if (onBeep) onBeep();
    }

    // Called each time the program waits for a key, before the next step is
    // pressed: the moment at which the program's invariants must hold.
    std::function<void()> onWait;
    // Called each time the program waits for a key press that it leaves in
    // the buffer (a "press any key" message, the title screen), before the
    // next step is pressed.
    std::function<void()> onWaitKeyPress;
    // Called at each bell, so a test can see what the screen held then.
    std::function<void()> onBeep;
    // Called each time the program waits for a key press that it does not
    // read (a "press any key" wait), before the next step is pressed.
    std::function<void()> onKeyPressWait;

    // Time the program has spent waiting, on the script's own clock.
    std::chrono::milliseconds elapsed() const noexcept { return elapsed_; }
    int beeps() const noexcept { return beeps_; }
    int presents() const noexcept { return presents_; }
    // The screen as it was last shown, the way a user saw it while waiting.
    const Screen& lastPresented() const noexcept { return lastPresented_; }
    bool scriptDone() const noexcept { return script_.empty() && buffer_.empty(); }
    std::size_t keysWaiting() const noexcept { return buffer_.size(); }

private:
    void pressNextStep();

    std::deque<Step> script_;
    std::deque<std::string> buffer_;
    std::chrono::milliseconds elapsed_{0};
    int beeps_ = 0;
    int presents_ = 0;
    Screen lastPresented_{};
};

}  // namespace kalventor::testing
