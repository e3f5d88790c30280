/*
 * Feeds a script's steps to a program through its console device. Both kinds of wait go through
 * playUntilKey, which queues a key for takeKey to hand out, or checks or draws the screen last
 * given to present. No real time passes: pauses are only counted against the wait's limit. Once
 * the steps run out during a wait, ScriptFinished unwinds out of the program.
 */
#include "script_player.h"

#include "png_writer.h"
#include "screen_image.h"
#include "vga_font.h"

namespace kalventor::screenshot {

ScriptPlayer::ScriptPlayer(std::vector<ScriptStep> steps, std::filesystem::path pictureDirectory)
    : steps_(steps.begin(), steps.end()), pictureDirectory_(std::move(pictureDirectory)) {}

std::string ScriptPlayer::takeKey() {
    if (waiting_.empty()) return "";
    std::string key = std::move(waiting_.front());
    waiting_.pop_front();
    return key;
}

void ScriptPlayer::waitForInput() {
    // Returning at once while a key is queued keeps later steps from being played before the
    // program has taken it.
    if (waiting_.empty()) playUntilKey(std::chrono::milliseconds::max());
}

// Zero or negative seconds wait without a time limit.
void ScriptPlayer::waitKeyPress(int seconds) {
    // Keys already waiting do not end this wait: only the next one does.
    playUntilKey(seconds > 0 ? std::chrono::milliseconds(std::chrono::seconds(seconds)) : std::chrono::milliseconds::max());
}

void ScriptPlayer::playUntilKey(std::chrono::milliseconds limit) {
    std::chrono::milliseconds waited{0};
    while (!steps_.empty()) {
        ScriptStep& step = steps_.front();
        if (auto* key = std::get_if<PressKey>(&step)) {
            waiting_.push_back(std::move(key->key));
            steps_.pop_front();
            return;
        }
        if (auto* time = std::get_if<PassTime>(&step)) {
            // The wait's own limit runs out first: the rest of the script's
            // pause is still to come.
            if (time->duration >= limit - waited) {
                // With a limit of 1000 ms, 300 already waited and a pause of 900, 700 is taken off
                // and 200 stays in front for the next wait.
                time->duration -= limit - waited;
                if (time->duration.count() == 0) steps_.pop_front();
                return;
            }
            waited += time->duration;
        } else if (const auto* expected = std::get_if<ExpectText>(&step)) {
            check(*expected);
        } else {
            shoot(std::get<TakeShot>(step));
        }
        steps_.pop_front();
    }
    throw ScriptFinished{};
}

void ScriptPlayer::check(const ExpectText& expected) const {
    std::string shown;
    for (std::size_t i = 0; i < expected.text.size(); ++i)
        shown += static_cast<char>(shown_.at(expected.row, expected.column + static_cast<int>(i)).ch);
    if (shown != expected.text)
        throw ExpectationFailed("row " + std::to_string(expected.row) + ", column " + std::to_string(expected.column) +
                                " shows \"" + shown + "\", not \"" + expected.text + "\"");
}

void ScriptPlayer::shoot(const TakeShot& shot) {
    const std::filesystem::path file = pictureDirectory_ / shot.file;
    writePng(drawScreen(shown_, vgaFont()), file);
    pictures_.push_back(file);
}

}  // namespace kalventor::screenshot
