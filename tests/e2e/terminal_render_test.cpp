// The terminal device's output, read back from tmux, against the screen
// model: every glyph, every colour, the cursor and a run of partial updates.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/console.h"
#include "render_check.h"
#include "render_scenes.h"
#include "scripted_keyboard.h"
#include "screen_text.h"
#include "tmux_session.h"

namespace kalventor::testing {
namespace {

// A terminal type with direct colour, compiled for the test: the machine's
// terminfo may have none. Its colour strings send values below 8 as the
// ANSI colours, as the direct-colour entries of xterm and tmux do.
constexpr const char* directColourSource =
    "kalventor-direct|direct-colour test terminal,\n"
    "\tcolors#0x1000000, pairs#0x10000, RGB,\n"
    "\tsetaf=\\E[%?%p1%{8}%<%t3%p1%d%e38;2;%p1%{65536}%/%d;%p1%{256}%/%{255}%&%d;%p1%{255}%&%d%;m,\n"
    "\tsetab=\\E[%?%p1%{8}%<%t4%p1%d%e48;2;%p1%{65536}%/%d;%p1%{256}%/%{255}%&%d;%p1%{255}%&%d%;m,\n"
    "\tuse=tmux-256color,\n";

// Owns a fresh directory under the system's temporary path and removes it with its contents at the
// end of the scope. The test declares it before the session, so the session is destroyed first and
// the terminfo entry stays in place while the probe may read it.
class TemporaryDirectory {
public:
    TemporaryDirectory() {
        // mkdtemp replaces the six X in place, so the string itself becomes the new directory's
        // name.
        std::string pattern = (std::filesystem::temp_directory_path() / "kalventor-render-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TemporaryDirectory() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// One terminal type to run the scenes under: what TERM says, how the cells read back are turned
// into attributes, and which form of colour the device has to send.
struct ColourCase {
    const char* name;
    const char* term;
    bool compileDirect;
    ColourReading reading;
    TerminalColour::Kind sent;  // how every colour must reach the terminal
};

// GoogleTest finds this by the argument's type and prints the name in place of the struct's raw
// bytes.
void PrintTo(const ColourCase& c, std::ostream* out) { *out << c.name; }

class Rendering : public ::testing::TestWithParam<ColourCase> {};

// Applies each scene to a model console in this process and waits until the probe's pane shows the
// same cells and cursor. The probe holds a scene until a key comes, so the key sent at the end of
// each round keeps the two in step.
TEST_P(Rendering, TerminalCellsEqualTheModelScreenByScreen) {
    const ColourCase& mode = GetParam();
    TemporaryDirectory terminfo;
    TmuxSession::Options options;
    options.environment.emplace_back("TERM", mode.term);
    if (mode.compileDirect) {
        const auto source = terminfo.path() / "direct.src";
        // The temporary stream closes at the end of this statement, so the text is written out
        // before tic reads it.
        std::ofstream(source) << directColourSource;
        const std::string command = "tic -x -o '" + terminfo.path().string() + "' '" + source.string() + "' 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << "tic could not compile the direct-colour entry";
        // curses searches this directory first, and so finds the entry just compiled.
        options.environment.emplace_back("TERMINFO", terminfo.path().string());
    }
    TmuxSession session({RENDER_PROBE, "scenes"}, options);

    ScriptedKeyboard keyboard;
    Console model(keyboard);
    for (const auto& scene : renderScenes()) {
        scene.apply(model);
        const Screen& expected = model.screen();
        std::vector<std::string> differences;
        // The probe draws in its own time, so early reads may catch a half-drawn scene.
        // `differences` keeps the result of the last try for the failure message.
        const bool same = session.waitUntil([&] {
            const Screen shown = session.screen(mode.reading);
            differences = screenDifferences(expected, shown);
            if (!differences.empty()) return false;
            const Cursor& want = expected.cursor;
            // The cells are equal by now and `differences` is empty, so it can carry the cursor's
            // mismatch instead.
            if (shown.cursor.visible != want.visible) {
                differences = {"cursor visibility"};
                return false;
            }
            // A hidden cursor's place is not compared. After a write into column 80 the model's
            // column may lie past the edge while the terminal's cursor stays on the last cell,
            // hence the limit of 80.
            if (want.visible && (shown.cursor.row != want.row || shown.cursor.column != std::min(want.column, 80))) {
                differences = {"cursor at " + std::to_string(shown.cursor.row) + "," + std::to_string(shown.cursor.column)};
                return false;
            }
            return true;
        });
        std::string listed;
        for (const auto& d : differences) listed += "  " + d + "\n";
        ASSERT_TRUE(same) << "scene \"" << scene.name << "\" differs:\n"
                          << listed << "expected:\n"
                          << dump(expected, true) << "shown:\n"
                          << session.dump();
        // Colours are always the program's own, never the terminal's
        // defaults, and in the form the terminal type calls for.
        const auto cells = session.cells();
        for (int row = 0; row < Screen::rows; ++row)
            for (int column = 0; column < Screen::columns; ++column)
                ASSERT_TRUE(cells[row][column].foreground.kind == mode.sent &&
                            cells[row][column].background.kind == mode.sent)
                    << "scene \"" << scene.name << "\": colours not sent as expected at row " << row + 1
                    << " column " << column + 1;
        // Sent after all checks of this scene, since the probe draws the next one at once; after
        // the last scene the same key ends it.
        session.sendKeys({"n"});
    }
    const auto exit = session.waitForExit();
    ASSERT_TRUE(exit) << "the probe did not end after its last scene";
    EXPECT_EQ(exit->exitCode, 0);
    EXPECT_TRUE(session.waitUntil([&] {
        const TerminalCursor cursor = session.cursor();
        return !cursor.alternateScreen && cursor.visible && session.modesLeft().cursorShape == 0;
    })) << "the terminal was not given back";
}

// The "screen" type has eight colours, so a bright foreground arrives as bold and has to be read
// back with boldIsBright.
INSTANTIATE_TEST_SUITE_P(ColourModes, Rendering,
                         ::testing::Values(ColourCase{"SixteenColours", "tmux-256color", false, ColourReading::exact,
                                                      TerminalColour::Kind::indexed},
                                           ColourCase{"EightColoursBoldBright", "screen", false,
                                                      ColourReading::boldIsBright, TerminalColour::Kind::indexed},
                                           ColourCase{"DirectColour", "kalventor-direct", true, ColourReading::exact,
                                                      TerminalColour::Kind::rgb}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kalventor::testing
