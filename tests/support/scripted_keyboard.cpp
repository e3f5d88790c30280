/*
 * Plays a script of key steps on a clock of its own, so waiting takes no real time. type,
 * typeAhead and idle append steps; the two waits move steps into the buffer through pressNextStep,
 * and takeKey empties it one key at a time. takeKey does not advance the script, so new keys
 * appear only after a wait.
 */
#include "scripted_keyboard.h"

namespace kalventor::testing {

ScriptedKeyboard& ScriptedKeyboard::type(const std::vector<std::string>& keys) {
    for (const auto& key : keys) script_.push_back(Step{{key}, {}});
    return *this;
}

ScriptedKeyboard& ScriptedKeyboard::typeAhead(const std::vector<std::string>& keys) {
    script_.push_back(Step{keys, {}});
    return *this;
}

ScriptedKeyboard& ScriptedKeyboard::idle(std::chrono::milliseconds duration) {
    script_.push_back(Step{{}, duration});
    return *this;
}

void ScriptedKeyboard::present(const Screen& screen) {
    ++presents_;
    lastPresented_ = screen;
}

std::string ScriptedKeyboard::takeKey() {
    if (buffer_.empty()) return "";
    std::string key = buffer_.front();
    buffer_.pop_front();
    return key;
}

void ScriptedKeyboard::pressNextStep() {
    // A copy, because pop_front destroys the step before its time and keys are used.
    const Step step = script_.front();
    script_.pop_front();
    elapsed_ += step.idle;
    buffer_.insert(buffer_.end(), step.keys.begin(), step.keys.end());
}

void ScriptedKeyboard::waitForInput() {
    if (buffer_.empty() && onWait) onWait();
    // A step that only lets time pass leaves the buffer empty, so the loop goes on to the next
    // one.
    while (buffer_.empty()) {
        if (script_.empty()) throw ScriptExhausted();
        pressNextStep();
    }
}

void ScriptedKeyboard::waitKeyPress(int seconds) {
    using namespace std::chrono;
    const milliseconds limit = seconds > 0 ? milliseconds(seconds * 1000) : milliseconds::max();
    if (onKeyPressWait) onKeyPressWait();
    milliseconds waited{0};
    if (onWaitKeyPress) onWaitKeyPress();
    while (!script_.empty()) {
        const Step& next = script_.front();
        // A step that needs exactly the time left counts as too late. With a limit of 5 s and idle
        // steps of 3 s and 4 s, the first passes, the second stops the loop with 2 s left, and 2 s
        // of it remain for the next wait.
        if (next.idle >= limit - waited) break;
        waited += next.idle;
        // Read before pressNextStep, which removes the step that next refers to.
        const bool pressed = !next.keys.empty();
        pressNextStep();
        if (pressed) {
            return;
        }
    }
    if (seconds == 0) throw ScriptExhausted();
    // The limit passes first; whatever time the next step still needs is
    // shortened by what has now elapsed.
    if (!script_.empty()) script_.front().idle -= (limit - waited);
    elapsed_ += limit - waited;
}

}  // namespace kalventor::testing
