// The terminal device's life in a real terminal (tmux): keys that a tty would
// swallow, key-press waits, resizing, and giving the terminal back on every
// way out.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>

#include <string>
#include <vector>

#include "platform/console.h"
#include "render_check.h"
#include "render_scenes.h"
#include "scripted_keyboard.h"
#include "screen_text.h"
#include "temp_dir.h"
#include "tmux_session.h"

namespace kalventor::testing {
namespace {

// The first render scene, as the probe's hold and crash modes show it.
Screen firstScene() {
    // The statics are built on the first call and kept, so polling this function does not draw the
    // scene again. The keyboard comes first because the console is built on it.
    static ScriptedKeyboard keyboard;
    static Console model(keyboard);
    // The comma expression turns the drawing into an initialiser, which runs once; its value has
    // no other use.
    static const bool drawn = (renderScenes().front().apply(model), true);
    (void)drawn;
    return model.screen();
}

bool showsFirstScene(TmuxSession& session) {
    // Polls, because the probe needs time to start and draw. The cursor is not compared, as
    // screenDifferences looks at cells.
    return session.waitUntil([&] { return screenDifferences(firstScene(), session.screen()).empty(); });
}

void expectTerminalGivenBack(TmuxSession& session) {
    // What tmux shows, and what the program's own bytes left behind: the
    // keyboard protocol popped and the cursor shape reset too.
    const bool givenBack = session.waitUntil([&] {
        // Two sources on purpose: tmux's own state for the pane, and the modes worked out from the
        // bytes the program sent, which also cover what cursor() does not report.
        const TerminalCursor cursor = session.cursor();
        const TerminalModes modes = session.modesLeft();
        return !cursor.alternateScreen && cursor.visible && !modes.alternateScreen && modes.cursorVisible &&
               modes.keyboardProtocolDepth == 0 && modes.cursorShape == 0 && !modes.bracketedPaste;
    });
    // Read once more after the wait, so that a failure message shows the state at the end of it.
    const TerminalCursor cursor = session.cursor();
    const TerminalModes modes = session.modesLeft();
    EXPECT_TRUE(givenBack) << "alternate screen " << cursor.alternateScreen << ", cursor shown " << cursor.visible
                           << ", keyboard protocol depth " << modes.keyboardProtocolDepth << ", cursor shape "
                           << modes.cursorShape << ", bracketed paste " << modes.bracketedPaste;
}

// The probe's key lines, from row 2 down, without blank ones.
std::vector<std::string> keyLines(TmuxSession& session) {
    std::vector<std::string> shown;
    const auto lines = session.lines();
    // Index 0 is row 1, which holds the KEYS heading.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // lines() keeps the blanks at a row's end, so they are cut here before comparing with hex
        // text.
        std::string line = lines[i];
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (!line.empty()) shown.push_back(line);
    }
    return shown;
}

bool keyLinesEndWith(TmuxSession& session, const std::vector<std::string>& expected) {
    // Compares the tail, so lines left by earlier batches do not matter. The size test has to come
    // first: with fewer lines than expected, the start of the tail would lie before the beginning
    // of the vector.
    return session.waitUntil([&] {
        const auto shown = keyLines(session);
        return shown.size() >= expected.size() &&
               std::equal(expected.begin(), expected.end(), shown.end() - static_cast<long>(expected.size()));
    });
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += "[" + line + "] ";
    return text;
}

// Sends keys by their tmux names and compares the hex lines the probe prints for them. One session
// serves all batches, so each expectation is the end of a growing list.
TEST(TerminalSession, KeysArriveDecodedIncludingThoseATtyWouldSwallow) {
    TmuxSession session({RENDER_PROBE, "keys"});
    // The heading shows that the probe is drawing through its device; keys sent earlier could
    // still meet the tty's normal line handling.
    ASSERT_TRUE(session.waitForText(1, 1, "KEYS")) << session.dump();
    struct Batch {
        std::vector<std::string> keys;
        std::vector<std::string> shown;
    };
    // Each sent key has its expected hex beside it. Plain keys give one byte, extended ones 00 and
    // a second byte. Some pairs fall together, as BSpace and C-h both give 08 and S-Up gives the
    // 00 48 of Up, while C-Right (00 74) differs from Right (00 4D).
    const Batch batches[] = {
        // Signals and flow control in a cooked tty; here plain keys.
        {{"C-c", "C-z", "C-s", "C-q", "C-\\", "Enter", "Tab", "BSpace", "C-h", "Escape", "C-a", "C-j"},
         {"03", "1A", "13", "11", "1C", "0D", "09", "08", "08", "1B", "01", "0A"}},
        {{"Up", "Down", "Left", "Right", "Home", "End", "PPage", "NPage", "IC", "DC"},
         {"00 48", "00 50", "00 4B", "00 4D", "00 47", "00 4F", "00 49", "00 51", "00 52", "00 53"}},
        {{"F1", "F2", "F5", "F10", "F11", "F12", "M-a", "M-x", "S-Up", "C-Right"},
         {"00 3B", "00 3C", "00 3F", "00 44", "00 85", "00 86", "00 1E", "00 2D", "00 48", "00 74"}},
    };
    for (const auto& batch : batches) {
        session.sendKeys(batch.keys);
        EXPECT_TRUE(keyLinesEndWith(session, batch.shown))
            << "sent " << joined(batch.keys) << "\nshown " << joined(keyLines(session));
    }
    // Typed Unicode as code page 437, the glyphs of control codes too (a
    // smiling face is 01); a sequence not understood leaves nothing.
    session.sendText("\xc3\xa9\xe2\x94\x80\xe2\x98\xba\xe2\x8c\x82");
    // These two sequences must leave no key at all. In the list expected below, 7F from the typed
    // text is followed directly by 7A, the z, so a byte let through from either would break the
    // run.
    session.sendBytes("\x1b[?62;22c");
    session.sendBytes("\x1b[1;5E");
    session.sendKeys({"z"});
    EXPECT_TRUE(keyLinesEndWith(session, {"82", "C4", "01", "7F", "7A"})) << joined(keyLines(session));
    session.sendKeys({"q"});
    const auto exit = session.waitForExit();
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->exitCode, 0);
    expectTerminalGivenBack(session);
}

// Follows the probe's wait mode step by step through the words it prints. The x is there before
// the key-press wait starts and must not end it; the y comes during the wait and must.
TEST(TerminalSession, KeyPressWaitEndsOnANewKeyOnlyAndLeavesKeysBuffered) {
    TmuxSession session({RENDER_PROBE, "wait"});
    ASSERT_TRUE(session.waitForTextAnywhere("READY")) << session.dump();
    // Ends the probe's first wait, which takes no key out of the buffer, so the x is still there
    // when WAITING appears.
    session.sendKeys({"x"});
    ASSERT_TRUE(session.waitForTextAnywhere("WAITING")) << session.dump();
    // No match is wanted here, so this takes the full 300 ms; a short limit keeps the test quick.
    EXPECT_FALSE(session.waitForTextAnywhere("PRESSED", 300ms)) << "a key typed before the wait ended it";
    session.sendKeys({"y"});
    // 78 is the x and 79 the y: both are still in the buffer after the wait, in the order typed.
    EXPECT_TRUE(session.waitForTextAnywhere("PRESSED 78 79")) << session.dump();
    // The second wait has a limit of one second and no key comes.
    ASSERT_TRUE(session.waitForTextAnywhere("TIMEOUT", 5s)) << session.dump();
    // Stays at -1 if no line can be read, which fails the lower bound below.
    int tenths = -1;
    for (const auto& line : session.lines())
        if (line.rfind("TIMEOUT ", 0) == 0) tenths = std::stoi(line.substr(8));
    // The probe divides milliseconds by 100 and drops the rest, so 1000 ms gives 10, and 14 allows
    // anything below 1500 ms.
    EXPECT_GE(tenths, 10) << "the one-second wait ended early";
    EXPECT_LE(tenths, 14) << "the one-second wait ended late";
    session.sendKeys({"q"});
    EXPECT_TRUE(session.waitForExit());
}

// Shrinks the pane below 80 x 25 and grows it past that size again. The probe runs in hold mode,
// where q ends it, so being alive after a q shows that the key was dropped.
TEST(TerminalSession, SmallTerminalShowsOneLineAndGrowingBringsTheScreenBack) {
    TmuxSession session({RENDER_PROBE, "hold"});
    ASSERT_TRUE(showsFirstScene(session)) << session.dump();

    session.resize(60, 20);
    const bool notice = session.waitUntil([&] {
        const auto lines = session.lines();
        if (lines.empty() || lines[0].find("needs a terminal of 80 x 25; this one is 60 x 20") == std::string::npos)
            return false;
        // Rows below the notice have to be blank, so nothing of the scene may remain on them.
        for (std::size_t i = 1; i < lines.size(); ++i)
            if (lines[i].find_first_not_of(' ') != std::string::npos) return false;
        return true;
    });
    EXPECT_TRUE(notice) << session.dump();
    session.sendKeys({"q"});
    // The wait is meant to run out: a q that got through would have ended the probe.
    EXPECT_FALSE(session.waitForExit(300ms)) << "a key typed while only the notice shows is dropped";

    session.resize(100, 30);
    EXPECT_TRUE(showsFirstScene(session)) << session.dump();
    // Beyond the 80 x 25 screen: blank, in the program's own colours.
    const auto cells = session.cells();
    ASSERT_EQ(cells.size(), 30u);
    // Rows 0 to 24 are checked from column 80 on, rows 25 to 29 from column 0, which together is
    // the area outside the 80 x 25 screen.
    for (int row = 0; row < 30; ++row)
        for (int column = row < 25 ? 80 : 0; column < 100; ++column) {
            const TerminalCell& cell = cells[row][column];
            ASSERT_TRUE(cell.ch == U' ' && cell.background.kind != TerminalColour::Kind::terminalDefault)
                << "row " << row + 1 << " column " << column + 1;
        }

    session.sendKeys({"q"});
    const auto exit = session.waitForExit();
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->exitCode, 0);
    expectTerminalGivenBack(session);
}

// Puts text with Tabs, both kinds of line end and an Esc into a tmux buffer and pastes it. The hex
// lines from the probe's keys mode show which characters arrive as keys.
TEST(TerminalSession, APasteIsTypedAsTextWithLineEndsAsEnter) {
    TmuxSession session({RENDER_PROBE, "keys"});
    ASSERT_TRUE(session.waitForText(1, 1, "KEYS")) << session.dump();
    // With -p tmux adds the paste brackets only once the program has asked for them, so pasting
    // earlier would send the text unmarked.
    ASSERT_TRUE(session.waitUntil([&] { return session.modesLeft().bracketedPaste; })) << "bracketed paste not on";
    // Raw (-r: line ends as they are), bracketed since the program asked (-p).
    session.tmux({"set-buffer", "-b", "pasted", "col1\tcol2\nx\r\ny\x1b"});
    session.tmux({"paste-buffer", "-r", "-p", "-b", "pasted", "-t", "main"});
    // Shows that Tabs are dropped inside the paste alone: this one must arrive as 09.
    session.sendKeys({"Tab"});
    // The LF gives one 0D and the CR LF pair also gives one, not two: 0D 78 0D 79.
    EXPECT_TRUE(keyLinesEndWith(session, {"63", "6F", "6C", "31", "63", "6F", "6C", "32", "0D", "78", "0D", "79", "09"}))
        << "the Tabs and the Esc inside the paste are dropped, the one typed after it is a key: "
        << joined(keyLines(session));
    session.sendKeys({"q"});
    ASSERT_TRUE(session.waitForExit());
    expectTerminalGivenBack(session);
}

// An interactive shell in the pane, for jobs.
TmuxSession::Options shellOptions() {
    // A fixed prompt, since the tests take the "$" on screen as the sign that the shell is ready.
    TmuxSession::Options options;
    options.environment = {{"PS1", "$ "}};
    return options;
}

// A way to end a background job from the shell, with the status that `wait` then gives, for
// instance 128 + 15 = 143 for SIGTERM.
struct ShellCase {
    const char* name;
    const char* kill;  // the shell's command that sends it
    int status;        // what the shell's wait reports: 128 + the signal
};

void PrintTo(const ShellCase& c, std::ostream* out) { *out << c.name; }

class BackgroundJob : public ::testing::TestWithParam<ShellCase> {};

// Started in the background, the program waits to be brought to the
// foreground; the shell must be able to end it meanwhile.
TEST_P(BackgroundJob, StartedInTheBackgroundItIsEndedByTheSignal) {
    const ShellCase c = GetParam();
    // The options keep start-up files out, so the prompt stays as set, and -i gives an interactive
    // shell with job control.
    TmuxSession session({"bash", "--norc", "--noprofile", "-i"}, shellOptions());
    ASSERT_TRUE(session.waitForTextAnywhere("$")) << session.dump();
    session.sendText(std::string(RENDER_PROBE) + " hold &\r");
    // The pause gives the probe time to reach for the terminal. `jobs` would then say Stopped if
    // the tty had halted it for that, so Running shows that it is waiting by itself.
    session.sendText("sleep 0.3; jobs\r");
    ASSERT_TRUE(session.waitForTextAnywhere("Running")) << session.dump();
    EXPECT_FALSE(session.cursor().alternateScreen) << "taken over from the background";
    // The typed line is echoed with "ended $?" unexpanded, so the text searched for next can come
    // from the command's output alone.
    session.sendText(std::string(c.kill) + "; wait %1; echo \"ended $?\"\r");
    EXPECT_TRUE(session.waitForTextAnywhere("ended " + std::to_string(c.status))) << session.dump();
}

INSTANTIATE_TEST_SUITE_P(Signals, BackgroundJob,
                         ::testing::Values(ShellCase{"Term", "kill %1", 143},
                                           ShellCase{"Hup", "kill -HUP %1", 129},
                                           ShellCase{"Int", "kill -INT %1", 130}),
                         [](const auto& info) { return std::string(info.param.name); });

// Starts the probe as a background job and brings it forward with fg. From then on it must draw,
// take keys and end normally, as if started in the foreground.
TEST(TerminalSession, BroughtToTheForegroundItTakesTheTerminalOver) {
    TmuxSession session({"bash", "--norc", "--noprofile", "-i"}, shellOptions());
    ASSERT_TRUE(session.waitForTextAnywhere("$")) << session.dump();
    session.sendText(std::string(RENDER_PROBE) + " hold &\r");
    session.sendText("sleep 0.3; fg\r");
    ASSERT_TRUE(showsFirstScene(session)) << session.dump();
    session.sendKeys({"q"});
    // The shell gets the keyboard back when the probe is done; text typed before that could go to
    // the probe instead.
    ASSERT_TRUE(session.waitUntil([&] { return !session.cursor().alternateScreen; })) << session.dump();
    session.sendText("echo \"ended $?\"\r");
    EXPECT_TRUE(session.waitForTextAnywhere("ended 0")) << session.dump();
}

// Takes the probe through a stop and a restart in the background before ending it. The terminal
// must be the shell's again from the stop on, and SIGTERM must still work although the probe
// cannot draw.
TEST(TerminalSession, SuspendedAndPutInTheBackgroundItIsEndedBySigterm) {
    pid_t probe = -1;
    TmuxSession session({"bash", "--norc", "--noprofile", "-i"}, shellOptions());
    ASSERT_TRUE(session.waitForTextAnywhere("$")) << session.dump();
    const TempDir dir;
    const std::string pidFile = (dir / "pid").string();
    // `$$` is the pid of this sh, and exec keeps it, so the file names the probe itself.
    session.sendText("sh -c 'echo $$ > " + pidFile + "; exec " + RENDER_PROBE + " hold'\r");
    // The alternate screen comes on after the exec, so the pid file has been written by then.
    ASSERT_TRUE(session.waitUntil([&] { return session.cursor().alternateScreen; })) << session.dump();
    std::ifstream(pidFile) >> probe;
    // Guards the kill calls: 0 or a negative number would address a group of processes rather than
    // the probe.
    ASSERT_GT(probe, 0);
    // Sent as a signal because C-z is a plain key while the probe holds the terminal.
    ASSERT_EQ(::kill(probe, SIGTSTP), 0);
    ASSERT_TRUE(session.waitForTextAnywhere("Stopped")) << session.dump();
    EXPECT_FALSE(session.cursor().alternateScreen) << "the terminal was not given back for the stop";
    session.sendText("bg; sleep 0.3; jobs\r");
    ASSERT_TRUE(session.waitForTextAnywhere("Running")) << session.dump();
    EXPECT_FALSE(session.cursor().alternateScreen) << "taken over from the background";
    session.sendText("kill %1; wait %1; echo \"ended $?\"\r");
    EXPECT_TRUE(session.waitForTextAnywhere("ended 143")) << session.dump();
}

// The parameter is the number of the signal sent to the probe in the foreground.
class EndingSignal : public ::testing::TestWithParam<int> {};

// Waits for the scene first, so that the signal meets a program that has really changed the
// terminal and has something to restore.
TEST_P(EndingSignal, RestoresTheTerminalThenEndsByTheSignal) {
    TmuxSession session({RENDER_PROBE, "hold"});
    ASSERT_TRUE(showsFirstScene(session)) << session.dump();
    ASSERT_TRUE(session.cursor().alternateScreen);
    ASSERT_EQ(::kill(session.pid(), GetParam()), 0);
    const auto exit = session.waitForExit();
    ASSERT_TRUE(exit) << "still running after the signal";
    // The pane's shell reports 128 + n for a death by signal n, which waitForExit() turns back
    // into n.
    EXPECT_EQ(exit->signal, GetParam());
    expectTerminalGivenBack(session);
}

// sigabbrev_np gives the name without SIG, so the cases are called TERM, HUP and INT.
INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// In crash mode the probe calls abort() on a c, which runs no destructors, so the terminal has to
// be restored on the signal's own path.
TEST(TerminalSession, CrashRestoresTheTerminal) {
    TmuxSession session({RENDER_PROBE, "crash"});
    ASSERT_TRUE(showsFirstScene(session)) << session.dump();
    session.sendKeys({"c"});
    const auto exit = session.waitForExit();
    ASSERT_TRUE(exit) << "still running after abort()";
    EXPECT_EQ(exit->signal, SIGABRT);
    expectTerminalGivenBack(session);
}

}  // namespace
}  // namespace kalventor::testing
