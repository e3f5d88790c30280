// The terminal device on a pseudo-terminal inside the test: what it writes to
// the terminal, how it waits, and how it ends when the terminal goes away or
// a signal comes.
#include "platform/terminal/terminal_device.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/console.h"
#include "platform/keys.h"

namespace kalventor {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct PseudoTerminal {
    int master = -1;
    int slave = -1;
    PseudoTerminal() {
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) std::abort();
    }
    ~PseudoTerminal() {
        if (master >= 0) ::close(master);
        ::close(slave);
    }
    void type(std::string_view bytes) const {
        if (::write(master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    }
    // Types, and returns once the bytes can be read on the device's side: the
    // kernel passes them on asynchronously.
    void typeAndSettle(std::string_view bytes) const {
        type(bytes);
        pollfd fd{slave, POLLIN, 0};
        ::poll(&fd, 1, 2000);
    }
    // What the device has written, once it has been quiet for a moment.
    std::string output(std::chrono::milliseconds quiet = 80ms) const {
        std::string text;
        pollfd fd{master, POLLIN, 0};
        while (::poll(&fd, 1, static_cast<int>(quiet.count())) > 0 && (fd.revents & POLLIN) != 0) {
            char buffer[65536];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }
};

class TerminalDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("TERM", "xterm-256color", 1);
        ::setenv("LC_ALL", "C.UTF-8", 1);
    }
    PseudoTerminal pty;
};

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

TEST_F(TerminalDeviceTest, TakesUpTheKeyboardProtocolWhenAnsweredAndGivesEverythingBack) {
    termios before{};
    ::tcgetattr(pty.slave, &before);
    {
        TerminalDevice device(pty.slave, pty.slave);
        EXPECT_TRUE(contains(pty.output(), "\x1b[?u")) << "the device asks whether the protocol is spoken";
        termios raw{};
        ::tcgetattr(pty.slave, &raw);
        EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);

        pty.typeAndSettle("\x1b[?0u");
        EXPECT_EQ(device.takeKey(), "");  // a reply is not a key
        EXPECT_TRUE(contains(pty.output(), "\x1b[>29u"));
        pty.type("\x1b[97u\x1b[57441u\x1b[27u");
        device.waitForInput();
        EXPECT_EQ(device.takeKey(), "a");
        device.waitForInput();
        EXPECT_EQ(device.takeKey(), keys::escape) << "a protocol Esc needs no delay; Shift alone is no key";
    }
    const std::string end = pty.output();
    EXPECT_TRUE(contains(end, "\x1b[<u")) << "keyboard protocol not popped";
    EXPECT_TRUE(contains(end, "\x1b[?1049l")) << "alternate screen not left";
    EXPECT_TRUE(contains(end, "\x1b[?25h")) << "cursor not shown";
    termios after{};
    ::tcgetattr(pty.slave, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
}

TEST_F(TerminalDeviceTest, KeyPressWaitIgnoresKeysTypedBeforeAndEndsOnShiftAlone) {
    TerminalDevice device(pty.slave, pty.slave);
    pty.typeAndSettle("\x1b[?0u");
    device.takeKey();
    pty.typeAndSettle("a");  // before the wait
    std::thread shift([&] {
        std::this_thread::sleep_for(300ms);
        pty.type("\x1b[57441u");
    });
    const auto start = Clock::now();
    device.waitKeyPress(5);
    const auto waited = Clock::now() - start;
    shift.join();
    EXPECT_GE(waited, 250ms) << "the key typed before the call ended the wait";
    EXPECT_LT(waited, 3s) << "Shift alone did not end the wait";
    EXPECT_EQ(device.takeKey(), "a") << "the waiting key must stay in the buffer";
    EXPECT_EQ(device.takeKey(), "");

    const auto again = Clock::now();
    device.waitKeyPress(1);
    EXPECT_GE(Clock::now() - again, 950ms);
    EXPECT_LT(Clock::now() - again, 2s);
}

TEST_F(TerminalDeviceTest, WaitingForInputCostsNoCpu) {
    TerminalDevice device(pty.slave, pty.slave);
    std::thread typist([&] {
        std::this_thread::sleep_for(600ms);
        pty.type("k");
    });
    timespec cpuBefore{}, cpuAfter{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuBefore);
    const auto start = Clock::now();
    device.waitForInput();
    const auto waited = Clock::now() - start;
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuAfter);
    typist.join();
    const double cpuMs = (cpuAfter.tv_sec - cpuBefore.tv_sec) * 1e3 + (cpuAfter.tv_nsec - cpuBefore.tv_nsec) / 1e6;
    EXPECT_GE(waited, 500ms);
    EXPECT_LT(cpuMs, 10.0) << "CPU spent while waiting " << std::chrono::duration<double>(waited).count() << " s";
    EXPECT_EQ(device.takeKey(), "k");
}

TEST_F(TerminalDeviceTest, AChangedCharacterCostsTensOfBytes) {
    TerminalDevice device(pty.slave, pty.slave);
    Console console(device);
    console.setColours(7, 1);
    for (int row = 1; row <= 24; ++row) console.writeLine(std::string(80, static_cast<char>('A' + row)));
    console.moveCursor(10, 10, CursorVisibility::shown);
    console.pollKey();
    EXPECT_GT(pty.output().size(), 1900u) << "the first present paints the whole screen";
    console.moveCursor(10, 15);
    console.writeText("T");
    console.pollKey();
    const std::string update = pty.output();
    EXPECT_GT(update.size(), 0u);
    EXPECT_LT(update.size(), 64u) << "one character cost " << update.size() << " bytes";
    console.pollKey();
    EXPECT_EQ(pty.output(30ms), "") << "nothing changed, nothing sent";
}

TEST_F(TerminalDeviceTest, AsciiStandInsOutsideAUtf8Locale) {
    ::setenv("LC_ALL", "C", 1);
    TerminalDevice device(pty.slave, pty.slave);
    Console console(device);
    console.writeText("\xC9\xCD\xBB \x82", ControlCodes::showGlyphs);
    console.pollKey();
    const std::string shown = pty.output();
    EXPECT_TRUE(contains(shown, "+=+ e")) << shown;
}

TEST_F(TerminalDeviceTest, NoTerminalNoDevice) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    EXPECT_THROW(TerminalDevice(pipeFds[0], pipeFds[1]), TerminalUnavailable);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    ::setenv("TERM", "no-such-terminal-type", 1);
    EXPECT_THROW(TerminalDevice(pty.slave, pty.slave), TerminalUnavailable);
    ::unsetenv("TERM");
    EXPECT_THROW(TerminalDevice(pty.slave, pty.slave), TerminalUnavailable);
}

using TerminalDeviceDeathTest = TerminalDeviceTest;

TEST_F(TerminalDeviceDeathTest, ATerminalThatGoesAwayEndsTheProgramAsAHangUp) {
    EXPECT_EXIT(
        {
            PseudoTerminal own;  // the parent must not hold this master open
            TerminalDevice device(own.slave, own.slave);
            ::close(own.master);
            own.master = -1;
            device.waitForInput();
        },
        ::testing::KilledBySignal(SIGHUP), "");
}

struct EndingCase {
    const char* name;
    int signal;
    bool crash;  // raised where it happens, not noted for later
};

void PrintTo(const EndingCase& c, std::ostream* out) { *out << c.name; }

class EndingSignalTest : public TerminalDeviceTest, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(EndingSignalTest, RestoresTheTerminalThenEndsByTheSignal) {
    const EndingCase c = GetParam();
    EXPECT_EXIT(
        {
            TerminalDevice device(pty.slave, pty.slave);
            Console console(device);
            console.writeText("drawn");
            console.moveCursor(1, 1, CursorVisibility::hidden);
            console.pollKey();
            ::raise(c.signal);
            device.waitForInput();
        },
        // A sanitizer's handler, where there is one, takes a crash over after
        // the restore and exits instead.
        [&](int status) {
            return (WIFSIGNALED(status) && WTERMSIG(status) == c.signal) ||
                   (c.crash && WIFEXITED(status) && WEXITSTATUS(status) != 0);
        },
        "");
    const std::string written = pty.output();
    const std::size_t restored = written.rfind("\x1b[?1049l");
    ASSERT_NE(restored, std::string::npos) << "alternate screen not left";
    EXPECT_NE(written.rfind("\x1b[?25h"), std::string::npos) << "cursor not shown";
    EXPECT_GT(restored, written.rfind("drawn")) << "restored before the screen was drawn";
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalTest,
                         ::testing::Values(EndingCase{"Term", SIGTERM, false}, EndingCase{"Hup", SIGHUP, false},
                                           EndingCase{"Quit", SIGQUIT, false}, EndingCase{"Abort", SIGABRT, true},
                                           EndingCase{"Segv", SIGSEGV, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kalventor
