// The terminal device on a pseudo-terminal inside the test: what it writes to
// the terminal, how it waits, and how it ends when the terminal goes away or
// a signal comes.
#include "platform/terminal/terminal_device.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/console.h"
#include "platform/dos/printer.h"
#include "platform/keys.h"
#include "platform/program_end.h"
#include "platform/terminal/process_end.h"
#include "platform/write_all.h"
#include "temp_dir.h"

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
        // Not handed on to the commands a test starts (a print job), which
        // would keep the terminal alive after the test closes it.
        ::fcntl(master, F_SETFD, FD_CLOEXEC);
        ::fcntl(slave, F_SETFD, FD_CLOEXEC);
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
        const std::string start = pty.output();
        EXPECT_TRUE(contains(start, "\x1b[?u")) << "the device asks whether the protocol is spoken";
        EXPECT_TRUE(contains(start, "\x1b[?2004h")) << "bracketed paste not asked for";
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
    EXPECT_TRUE(contains(end, "\x1b[?2004l")) << "bracketed paste left on";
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

TEST_F(TerminalDeviceTest, TypingInTheDocumentsColoursSendsTheCharactersAlone) {
    TerminalDevice device(pty.slave, pty.slave);
    Console console(device);
    console.setColours(0, 7);
    console.writeLine(std::string(80, 'M'));
    console.setColours(7, 0);
    for (int row = 2; row <= 24; ++row) console.writeLine("REM line " + std::to_string(row));
    console.moveCursor(5, 1, CursorVisibility::shown);
    console.pollKey();
    pty.output();
    for (const char* typed : {"x", "y"}) {
        console.writeText(typed);
        console.pollKey();
        EXPECT_EQ(pty.output(), typed) << "no colour change and no cursor move around a typed character";
    }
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

TEST_F(TerminalDeviceTest, ATerminalThatCannotPlaceTheCursorIsRefusedAsUnknown) {
    for (const char* term : {"dumb", "no-such-terminal-type"}) {
        ::setenv("TERM", term, 1);
        try {
            TerminalDevice device(pty.slave, pty.slave);
            ADD_FAILURE() << "TERM=" << term << " accepted";
        } catch (const TerminalUnavailable& error) {
            EXPECT_EQ(std::string(error.what()), std::string("The terminal type \"") + term + "\" is not known here (TERM).");
        }
    }
    EXPECT_EQ(pty.output(30ms), "") << "nothing is sent to a terminal that is refused";
}

// A terminal lost in the middle of being taken over (its output full and
// not waited for, so the device's first write fails) ends the program as a
// hang-up; what had been taken over by then is given back all the same.
TEST_F(TerminalDeviceTest, ATerminalLostWhileBeingTakenOverGetsItsModeBack) {
    const int stalled = ::open(::ttyname(pty.slave), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(stalled, 0);
    // Nobody reads the other side; the kernel frees room as it moves what
    // it holds along, so the output is full once it stays unwritable.
    const std::string fill(4096, 'f');
    pollfd writable{stalled, POLLOUT, 0};
    do {
        while (::write(stalled, fill.data(), fill.size()) > 0) {
        }
        ASSERT_EQ(errno, EAGAIN);
    } while (::poll(&writable, 1, 200) > 0);
    termios before{};
    ::tcgetattr(pty.slave, &before);
    try {
        TerminalDevice device(pty.slave, stalled);
        ADD_FAILURE() << "taken over a terminal that takes no output";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.signal, SIGHUP);
    }
    termios after{};
    ::tcgetattr(pty.slave, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag) << "the keyboard was left raw";
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    ::close(stalled);
    // The device is gone: the next one takes the terminal over as usual.
    pty.output();
    TerminalDevice next(pty.slave, pty.slave);
    EXPECT_TRUE(contains(pty.output(), "\x1b[?2004h"));
}

// A file that exists for as long as the object does: a stand-in for the
// named temporaries the program keeps.
struct NamedTemporary {
    std::filesystem::path path;
    explicit NamedTemporary(std::filesystem::path name) : path(std::move(name)) { std::ofstream(path) << "x"; }
    ~NamedTemporary() { std::filesystem::remove(path); }
};

std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What `main` does, in little: the device, a named temporary and a print job
// to a command live in a try block; an end from outside unwinds them all and
// then ends the process by its signal.
template <typename Body>
[[noreturn]] void runLikeMain(int tty, const testing::TempDir& dir, Body body) {
    try {
        TerminalDevice device(tty, tty);
        Console console(device);
        NamedTemporary temporary(dir / "named.tmp");
        dos::Printer printer("|cat > '" + (dir / "printed").string() + "' && echo closed >> '" +
                                 (dir / "printed").string() + "'",
                             "/usr/bin:/bin");
        printer.printLine("a line");
        body(device, console);
    } catch (const ProgramEnd& end) {
        terminal::endProcess(end);
    }
    std::_Exit(0);
}

// The temporary gone and the print job's command given its end of input:
// every destructor ran before the process ended.
void expectUnwound(const testing::TempDir& dir) {
    EXPECT_FALSE(std::filesystem::exists(dir / "named.tmp")) << "the named temporary was left behind";
    EXPECT_EQ(contents(dir / "printed"), "a line\r\nclosed\n") << "the print job was not closed";
}

using TerminalDeviceDeathTest = TerminalDeviceTest;

// A terminal that takes no output (a stalled link: nobody reads the pty)
// holds the program in a write; an ending signal still ends it, by
// unwinding, so that its edits are rescued.
TEST_F(TerminalDeviceDeathTest, AnEndingSignalEndsTheProgramWhileTheTerminalTakesNoOutput) {
    const auto drawUntilEnded = [&] {
        std::thread([] {
            std::this_thread::sleep_for(10s);
            std::_Exit(3);  // still held: fail rather than hang the suite
        }).detach();
        try {
            TerminalDevice device(pty.slave, pty.slave);
            Console console(device);
            ::alarm(1);
            for (int i = 0;; ++i) {
                console.moveCursor(1, 1);
                console.writeText(std::string(1920, static_cast<char>('A' + i % 26)));
                console.pollKey();  // hands each screen over; the pty fills, then blocks
            }
        } catch (const ProgramEnd& end) {
            std::_Exit(end.signal == SIGALRM ? 0 : 4);
        }
    };
    EXPECT_EXIT(drawUntilEnded(), ::testing::ExitedWithCode(0), "");
}

TEST_F(TerminalDeviceDeathTest, ATerminalThatGoesAwayEndsTheProgramByUnwindingAsAHangUp) {
    testing::TempDir dir;
    EXPECT_EXIT(
        {
            PseudoTerminal own;  // the parent must not hold this master open
            runLikeMain(own.slave, dir, [&](TerminalDevice& device, Console&) {
                ::close(own.master);
                own.master = -1;
                device.waitForInput();
            });
        },
        ::testing::KilledBySignal(SIGHUP), "");
    expectUnwound(dir);
}

struct EndingCase {
    const char* name;
    int signal;
    bool crash;  // raised where it happens, not noted for later: nothing unwinds
};

void PrintTo(const EndingCase& c, std::ostream* out) { *out << c.name; }

class EndingSignalTest : public TerminalDeviceTest, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(EndingSignalTest, RestoresTheTerminalThenEndsByTheSignal) {
    const EndingCase c = GetParam();
    testing::TempDir dir;
    EXPECT_EXIT(runLikeMain(pty.slave, dir,
                            [&](TerminalDevice& device, Console& console) {
                                console.writeText("drawn");
                                console.moveCursor(1, 1, CursorVisibility::hidden);
                                console.pollKey();
                                ::raise(c.signal);
                                device.waitForInput();
                            }),
                // A sanitizer's handler, where there is one, takes a crash
                // over after the restore and exits instead.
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
    if (!c.crash) expectUnwound(dir);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalTest,
                         ::testing::Values(EndingCase{"Term", SIGTERM, false}, EndingCase{"Hup", SIGHUP, false},
                                           EndingCase{"Int", SIGINT, false}, EndingCase{"Quit", SIGQUIT, false},
                                           EndingCase{"User1", SIGUSR1, false}, EndingCase{"Alarm", SIGALRM, false},
                                           EndingCase{"CpuLimit", SIGXCPU, false},
                                           EndingCase{"RealTime", SIGRTMIN + 1, false},
                                           EndingCase{"Trap", SIGTRAP, true},
                                           EndingCase{"Abort", SIGABRT, true}, EndingCase{"Segv", SIGSEGV, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Past the file-size limit a write fails (a full disk, to the program)
// instead of ending the program with the edits.
TEST_F(TerminalDeviceTest, AWritePastTheFileSizeLimitFailsInsteadOfEndingTheProgram) {
    testing::TempDir dir;
    const auto writePastTheLimit = [&] {
        TerminalDevice device(pty.slave, pty.slave);
        const rlimit limit{1024, 1024};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(2);
        const int fd = ::open((dir.path() / "big").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        std::_Exit(writeAll(fd, std::string(4096, 'x')) == EFBIG ? 0 : 1);
    };
    EXPECT_EXIT(writePastTheLimit(), ::testing::ExitedWithCode(0), "");
}

TEST_F(TerminalDeviceTest, AnEndSeenWhileNoKeyIsReadIsThrownAndStaysThrown) {
    TerminalDevice device(pty.slave, pty.slave);
    Console console(device);
    console.writeText("drawn");
    console.pollKey();
    pty.output();
    // A resize while a command runs waits: the screen is not the program's.
    ::raise(SIGWINCH);
    EXPECT_NO_THROW(console.checkForEnd());
    EXPECT_EQ(pty.output(30ms), "") << "repainted while waiting without a key read";
    ::raise(SIGTERM);
    try {
        console.checkForEnd();
        ADD_FAILURE() << "SIGTERM did not end the wait";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.signal, SIGTERM);
    }
    // A caller that went on reading would meet the end again, not the keys.
    pty.typeAndSettle("k");
    EXPECT_THROW(device.takeKey(), ProgramEnd);
    EXPECT_THROW(device.waitForInput(), ProgramEnd);
    EXPECT_THROW(console.checkForEnd(), ProgramEnd);
}

TEST_F(TerminalDeviceTest, ABurstOfResizesCostsOneRepaint) {
    TerminalDevice device(pty.slave, pty.slave);
    Console console(device);
    console.writeText("drawn");
    console.pollKey();
    pty.output();
    for (int i = 0; i < 1000; ++i) ::raise(SIGWINCH);
    console.pollKey();
    const std::string repaint = pty.output();
    std::size_t clears = 0;
    for (std::size_t at = repaint.find("\x1b[2J"); at != std::string::npos; at = repaint.find("\x1b[2J", at + 1))
        ++clears;
    EXPECT_EQ(clears, 1u) << repaint.size() << " bytes sent";
}

// The keys of a paste come faster than a terminal shows updates: the screen
// is drawn once they stop coming, not once per key.
TEST_F(TerminalDeviceTest, APasteIsDrawnOnceItsKeysStopComing) {
    TerminalDevice device(pty.slave, pty.slave);
    Console console(device);
    console.setPasteTarget(PasteTarget::document);
    console.writeText("drawn");
    console.pollKey();
    pty.output();
    std::string paste;
    for (int i = 0; i < 200; ++i) paste += static_cast<char>('a' + i % 26);
    pty.typeAndSettle("\x1b[200~" + paste + "\x1b[201~");
    std::string typed;
    for (std::string key = console.pollKey(); !key.empty(); key = console.pollKey()) {
        typed += key;
        console.moveCursor(1, 1);
        console.writeText(key);  // every key changes the same cell
    }
    EXPECT_EQ(typed, paste);
    const std::string drawn = pty.output();
    EXPECT_LT(drawn.size(), 100u) << "an update for each key";
    EXPECT_TRUE(contains(drawn, "r")) << "the last key not drawn: " << drawn;
}

TEST_F(TerminalDeviceTest, AHugePasteWaitsInTheKernelAndArrivesWhole) {
    TerminalDevice device(pty.slave, pty.slave);
    ::fcntl(pty.master, F_SETFL, ::fcntl(pty.master, F_GETFL) | O_NONBLOCK);
    constexpr std::size_t pasteSize = 256 * 1024;
    std::size_t sent = 0;
    const auto byteAt = [](std::size_t i) { return static_cast<char>('a' + i % 26); };
    // Types until the kernel takes no more; what it holds, it holds for us.
    const auto typeAll = [&] {
        std::size_t taken = 0;
        while (sent < pasteSize) {
            char chunk[512];
            for (std::size_t i = 0; i < sizeof chunk; ++i) chunk[i] = byteAt(sent + i);
            const ssize_t n = ::write(pty.master, chunk, std::min(sizeof chunk, pasteSize - sent));
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
            taken += static_cast<std::size_t>(n);
        }
        return taken;
    };
    ASSERT_GT(typeAll(), 4096u);
    for (int i = 0; i < 50; ++i) device.takeKey();
    std::this_thread::sleep_for(100ms);
    // Unbounded, each call would have read another 4 KB.
    EXPECT_LE(typeAll(), 3u * 4096u) << "the device read on while hundreds of keys were queued";

    std::size_t received = 50;
    while (received < sent) {
        std::string key = device.takeKey();
        if (key.empty()) {
            device.waitForInput();
            continue;
        }
        ASSERT_EQ(key, std::string(1, byteAt(received))) << "key " << received << " of " << sent;
        ++received;
        if (received % 4096 == 0) typeAll();  // the paste goes on
    }
    EXPECT_EQ(sent, pasteSize);
    EXPECT_EQ(device.takeKey(), "");
}

}  // namespace
}  // namespace kalventor
