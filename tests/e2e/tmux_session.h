#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/screen.h"

namespace kalventor::testing {

using namespace std::chrono_literals;

// A tmux call failed, or tmux is not installed: tests that need a terminal
// fail with this instead of passing without one.
struct TmuxError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A colour as tmux holds it: as the program sent it.
struct TerminalColour {
    enum class Kind { terminalDefault, indexed, rgb };
    Kind kind = Kind::terminalDefault;
    std::uint32_t value = 0;  // palette index 0-255, or 0xRRGGBB
    friend bool operator==(const TerminalColour&, const TerminalColour&) = default;
};

// One cell of the pane, read back with `capture-pane -e`.
struct TerminalCell {
    char32_t ch = U' ';
    TerminalColour foreground;
    TerminalColour background;
    bool bold = false, dim = false, italic = false, underline = false, blink = false, reverse = false;
};

struct TerminalCursor {
    int row = 1;     // 1-based, like the Screen
    int column = 1;
    bool visible = true;
    bool alternateScreen = false;
};

// How the program ended, once it has.
struct PaneExit {
    std::optional<int> exitCode;  // set when it exited
    std::optional<int> signal;    // set when a signal ended it
};

// The modes the program's output left the terminal in, read from every byte
// it wrote (tmux does not report all of them).
struct TerminalModes {
    bool alternateScreen = false;
    bool cursorVisible = true;
    int keyboardProtocolDepth = 0;  // kitty keyboard flags pushed and not popped
    int cursorShape = 0;            // the last DECSCUSR; 0 is the terminal's own
    bool bracketedPaste = false;
};

// How the VGA colours were expressed, to map what tmux holds back to a BIOS
// attribute. With eight colours the program marks bright foregrounds bold
// and shows dark grey on black as dimmed grey.
enum class ColourReading { exact, boldIsBright };

// A program running in a detached tmux window of its own (a private server on
// a socket no other test shares), driven by keys and read back by capture.
//
//     TmuxSession s({kalventorPath}, {.environment = {{"KALVENTOR_DRIVE_C", dir}}});
//     ASSERT_TRUE(s.waitForText(1, 3, "File", 5s)) << s.dump();
//     s.sendKeys({"F", "Down", "Enter"});
//     Screen screen = s.screen();      // cells as code page 437 + attribute
//     auto exit = s.waitForExit(5s);
//
// The program runs under a small shell that notes how it ended and then keeps
// the pane open, so a test can still read whether the terminal was given back
// (alternate screen off, cursor shown) after the end. Everything the program
// writes is also logged, for `output()` and `modesLeft()`.
class TmuxSession {
public:
    struct Options {
        int columns = 80;
        int rows = 25;
        // Set for the program on top of the test's own environment. LC_ALL is
        // C.UTF-8 unless given here; TERM is tmux's (tmux-256color) unless given.
        std::vector<std::pair<std::string, std::string>> environment;
        std::string workingDirectory;  // "" for the test's own
    };

    explicit TmuxSession(std::vector<std::string> command, Options options);
    explicit TmuxSession(std::vector<std::string> command) : TmuxSession(std::move(command), Options{}) {}
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // Keys by tmux's names ("a", "F1", "Down", "Enter", "Escape", "C-c",
    // "M-f", "BSpace", "PPage", ...), typed in order. After each Escape the
    // driver pauses past the program's Esc delay, so that what follows is
    // not read as Alt with the next key.
    void sendKeys(const std::vector<std::string>& keys);
    // Text typed as it is (UTF-8), character by character.
    void sendText(std::string_view text);
    // Exact bytes to the program's terminal.
    void sendBytes(std::string_view bytes);
    // Resizes the window; the program gets SIGWINCH.
    void resize(int columns, int rows);

    // The pane as UTF-8 text, one string per row, trailing blanks kept.
    std::vector<std::string> lines();
    // The pane's cells, row by row.
    std::vector<std::vector<TerminalCell>> cells();
    TerminalCursor cursor();
    // The top-left 80 x 25 as the program's screen model: glyphs back to code
    // page 437 ('?' for a character it has not), colours back to attributes,
    // and the cursor. Cells outside the pane are blank.
    Screen screen(ColourReading reading = ColourReading::exact);

    // Polls until `condition` holds, at most `timeout`; false if it never did.
    bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s);
    // Until the screen shows `text` (code page 437) at (row, column), 1-based.
    bool waitForText(int row, int column, std::string_view text, std::chrono::milliseconds timeout = 5s);
    // Until some row contains `text`.
    bool waitForTextAnywhere(std::string_view text, std::chrono::milliseconds timeout = 5s);
    // Until the program has ended; nullopt if it is still running at the end.
    std::optional<PaneExit> waitForExit(std::chrono::milliseconds timeout = 5s);
    bool running();
    // The program's process id.
    pid_t pid();

    // Every byte the program has written to its terminal so far.
    std::string output();
    // The modes those bytes leave the terminal in.
    TerminalModes modesLeft();

    // The pane as text between bars, for failure messages.
    std::string dump();
    // Runs a tmux command on this session's server and returns its output.
    std::string tmux(const std::vector<std::string>& arguments);

private:
    std::string directory_;  // the exit status and the output log
    std::string socket_;
    int columns_;
    int rows_;
};

// The VGA colour (0-15) nearest to a colour that tmux holds.
int nearestVgaColour(std::uint32_t rgb);
// A cell's colours as a BIOS attribute (foreground, background, blink).
std::uint8_t attributeOf(const TerminalCell& cell, ColourReading reading);

}  // namespace kalventor::testing
