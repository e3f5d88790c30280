#include "platform/terminal/terminal_device.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/program_end.h"
#include "platform/terminal/curses_screen.h"
#include "platform/terminal/curses_wide.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/key_queue.h"
#include "platform/terminal/output_sink.h"
#include "platform/terminal/screen_painter.h"
#include "platform/terminal/signal_relay.h"
#include "platform/terminal/terminal_modes.h"
#include "platform/terminal/terminfo.h"

namespace kalventor {

namespace {

using Clock = std::chrono::steady_clock;
using terminal::KeyDecoder;
using terminal::KeyEvent;
using terminal::terminfoString;

// The kitty keyboard protocol, progressive enhancement: disambiguate escape
// codes (1), report alternate keys (4), report all keys as escape codes (8,
// which also reports modifier keys pressed alone), report associated text (16).
constexpr std::string_view keyboardProtocolQuery = "\x1b[?u";
constexpr std::string_view keyboardProtocolPush = "\x1b[>29u";
constexpr std::string_view keyboardProtocolPop = "\x1b[<u";

}  // namespace

// Takes the terminal over and gives it back, acts on signals and runs the
// poll loop; the painter draws and the key queue holds what was typed.
//
// The members that hold a piece of the terminal are declared in the order it
// is taken over, so that they give it back in reverse however the
// constructor or the session ends: the signal relay, curses and its streams,
// the modes.
class TerminalDevice::Session {
public:
    Session(int inputFd, int outputFd);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void present(const Screen& screen);
    std::string takeKey();
    void waitForInput();
    void waitKeyPress(int seconds);
    void beep() { ::beep(); }
    void checkForEnd();
    void setPasteTarget(PasteTarget target) noexcept { keys_.setPasteTarget(target); }

private:
    // Taking the terminal over and giving it back.
    void resumeTerminal();
    void suspend();
    void waitForForeground();
    // Ends the program by unwinding: ProgramEnd is thrown now and from every
    // later call, and the destructor gives the terminal back.
    [[noreturn]] void end(int signal);
    [[noreturn]] void terminalLost() { end(SIGHUP); }
    [[noreturn]] void outputLost();
    void throwIfEnded() const;
    void updateRestoreBytes();
    // What turns off the modes the program turned on beyond curses' own: the
    // keyboard protocol, bracketed paste and the cursor shape.
    std::string modesToUndo() const;
    void send(std::string_view bytes);

    // Drawing, by the painter.
    void fitToTerminal();
    // After each paint: a lost terminal ends the program, changed modes
    // reach whoever gives the terminal back.
    void painted(bool undoChanged);

    // Input.
    bool pump(int timeoutMs);
    void readInput();
    void expireIfDue();
    void takeEvents();
    void handleSignals();
    void handle(const std::vector<int>& signals);
    int millisecondsUntil(std::optional<Clock::time_point> a, std::optional<Clock::time_point> b) const;

    int input_;
    int output_;
    termios originalMode_{};
    terminal::OutputSink out_;
    // On the heap by itself: its 10 KB inside the session cost the start-up
    // two more private pages (measured).
    std::unique_ptr<terminal::SignalRelay> relay_;
    std::optional<terminal::CursesScreen> curses_;
    std::optional<terminal::TerminalModes> modes_;
    std::optional<terminal::ScreenPainter> painter_;
    std::optional<int> end_;  // the signal the program ends by, once it must
    std::vector<int> deferredSignals_;  // seen by checkForEnd, acted on at the next key read

    std::string restoreTail_;  // what giving the terminal back always sends
    bool keyboardProtocol_ = false;
    std::string pasteOn_, pasteOff_;  // terminfo BE and BD: "" where the terminal has no bracketed paste

    KeyDecoder decoder_;
    terminal::KeyQueue keys_;
};

TerminalDevice::Session::Session(int inputFd, int outputFd) : input_(inputFd), output_(outputFd), out_(outputFd) {
    if (::isatty(input_) == 0 || ::isatty(output_) == 0)
        throw TerminalUnavailable("KALVENTOR runs in a terminal: its standard input and output must be one.");
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0')
        throw TerminalUnavailable("TERM is not set: KALVENTOR needs to know what terminal it runs in.");
    if (::tcgetattr(input_, &originalMode_) != 0) throw TerminalUnavailable("The terminal's mode cannot be read.");
    if (!terminal::terminalTypeUsable(term, output_))
        throw TerminalUnavailable(std::string("The terminal type \"") + term + "\" is not known here (TERM).");

    std::setlocale(LC_CTYPE, "");
    const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    decoder_ = KeyDecoder(utf8 ? terminal::InputEncoding::utf8 : terminal::InputEncoding::latin1);

    // Before curses starts, so that it leaves these signals to us.
    relay_ = std::make_unique<terminal::SignalRelay>(input_, output_, originalMode_);
    waitForForeground();

    curses_.emplace(term, input_, output_);
    modes_.emplace(input_, output_, originalMode_);
    painter_.emplace(out_, term, utf8);
    pasteOn_ = terminfoString("BE");
    pasteOff_ = terminfoString("BD");
    restoreTail_ = terminfoString("sgr0") + terminfoString("cnorm") + terminfoString("rmcup");
    updateRestoreBytes();
    fitToTerminal();
    // A terminal that speaks the keyboard protocol answers; the others ignore
    // the question. The answer is taken with the keys, whenever it comes.
    send(keyboardProtocolQuery);
    // Pasted text then comes marked, to be typed rather than run as keys.
    send(pasteOn_);
}

std::string TerminalDevice::Session::modesToUndo() const {
    std::string bytes;
    if (keyboardProtocol_) bytes += keyboardProtocolPop;
    bytes += pasteOff_;
    bytes += painter_->modesToUndo();
    return bytes;
}

void TerminalDevice::Session::updateRestoreBytes() {
    std::string undo = modesToUndo();
    relay_->setRestoreBytes(undo + restoreTail_);
    modes_->setUndoBytes(std::move(undo));
}

void TerminalDevice::Session::send(std::string_view bytes) {
    if (!out_.send(bytes)) outputLost();
}

void TerminalDevice::Session::outputLost() {
    if (modes_) modes_->outputLost();
    terminalLost();
}

void TerminalDevice::Session::resumeTerminal() {
    waitForForeground();
    if (modes_->retake()) {
        if (keyboardProtocol_) send(keyboardProtocolPush);
        send(pasteOn_);
        painter_->forgetCursorShape();
        updateRestoreBytes();
    }
    modes_->reapply();
    clearok(curscr, TRUE);
    fitToTerminal();
}

void TerminalDevice::Session::suspend() {
    modes_->giveBack();
    relay_->raiseWithDefaultAction(SIGTSTP);  // returns on SIGCONT
    resumeTerminal();
}

// A job in the background that sets the tty's mode is stopped by SIGTTOU, and
// a stopped job acts on no signal but SIGKILL and SIGCONT: the shell could
// not end it. So the program does not touch the terminal until it is the
// foreground job: it sleeps, running, until `fg` (which sends SIGCONT) or an
// end.
void TerminalDevice::Session::waitForForeground() {
    constexpr int recheckMs = 1000;  // in case the terminal is handed over without a SIGCONT
    for (;;) {
        const pid_t foreground = ::tcgetpgrp(input_);
        // Not our controlling terminal (a test's pseudo-terminal): no jobs.
        if (foreground < 0 || foreground == ::getpgrp()) return;
        struct sigaction action {};
        sigset_t blocked;
        ::sigaction(SIGTTOU, nullptr, &action);
        ::sigprocmask(SIG_BLOCK, nullptr, &blocked);
        // Ignored or blocked, SIGTTOU stops nobody: the kernel lets the
        // background change the mode.
        if (action.sa_handler == SIG_IGN || sigismember(&blocked, SIGTTOU) == 1) return;
        pollfd signals{relay_->fd(), POLLIN, 0};
        ::poll(&signals, 1, recheckMs);
        for (const int signal : relay_->takeSignals()) {
            if (terminal::SignalRelay::endsTheProgram(signal)) end(signal);
            if (signal == SIGTSTP) relay_->raiseWithDefaultAction(SIGTSTP);
        }
    }
}

void TerminalDevice::Session::end(int signal) {
    if (!end_) end_ = signal;
    throw ProgramEnd{*end_};
}

void TerminalDevice::Session::throwIfEnded() const {
    if (end_) throw ProgramEnd{*end_};
}

void TerminalDevice::Session::checkForEnd() {
    throwIfEnded();
    pollfd fds[2] = {{relay_->fd(), POLLIN, 0}, {output_, POLLOUT, 0}};
    if (::poll(fds, 2, 0) <= 0) return;
    if ((fds[0].revents & POLLIN) != 0) {
        // Only the end is acted on here: the screen belongs to whatever the
        // caller is waiting for, so a resize or a stop waits for the next read.
        for (const int signal : relay_->takeSignals()) {
            if (terminal::SignalRelay::endsTheProgram(signal)) end(signal);
            deferredSignals_.push_back(signal);
        }
    }
    if ((fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) terminalLost();
}

// ---- Drawing ---------------------------------------------------------------

void TerminalDevice::Session::fitToTerminal() {
    winsize size{};
    if (::ioctl(output_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
        (size.ws_row != LINES || size.ws_col != COLS))
        resizeterm(size.ws_row, size.ws_col);
    painted(painter_->paintAnew());
}

void TerminalDevice::Session::painted(bool undoChanged) {
    if (out_.failed()) outputLost();
    if (undoChanged) updateRestoreBytes();
}

void TerminalDevice::Session::present(const Screen& screen) {
    throwIfEnded();
    if (!deferredSignals_.empty() || relay_->signalsWaiting()) handleSignals();
    painter_->keep(screen);
    // While the keys of a paste are being typed, the screen is drawn once
    // they stop coming, not after each: a paste costs its keys, not a
    // terminal update per character.
    if (keys_.typingAPaste()) return;
    painted(painter_->paint());
    // A terminal that has gone away shows it here first, as a hang-up.
    pollfd out{output_, POLLOUT, 0};
    if (::poll(&out, 1, 0) > 0 && (out.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) terminalLost();
}

// ---- Input -----------------------------------------------------------------

std::string TerminalDevice::Session::takeKey() {
    throwIfEnded();
    // With keys queued, more input can wait until they are taken.
    if (keys_.empty() || !deferredSignals_.empty() || relay_->signalsWaiting()) pump(0);
    if (!keys_.typingAPaste()) painted(painter_->paintIfPending());
    return keys_.take();
}

void TerminalDevice::Session::waitForInput() {
    throwIfEnded();
    painted(painter_->paintIfPending());
    while (keys_.empty()) pump(millisecondsUntil(std::nullopt, decoder_.deadline()));
}

void TerminalDevice::Session::waitKeyPress(int seconds) {
    throwIfEnded();
    painted(painter_->paintIfPending());
    // What has come in already was typed before the call. With the queue
    // full, whatever waits unread in the kernel counts as the press.
    if (pump(0)) return;
    const std::uint64_t pressesBefore = keys_.presses();
    std::optional<Clock::time_point> end;
    if (seconds > 0) end = Clock::now() + std::chrono::seconds(seconds);
    while (keys_.presses() == pressesBefore) {
        if (end && Clock::now() >= *end) return;
        if (pump(millisecondsUntil(end, decoder_.deadline()))) return;
    }
}

int TerminalDevice::Session::millisecondsUntil(std::optional<Clock::time_point> a,
                                               std::optional<Clock::time_point> b) const {
    std::optional<Clock::time_point> first = a;
    if (b && (!first || *b < *first)) first = b;
    if (!first) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*first - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 24 * 3600 * 1000));
}

// Waits up to `timeoutMs` (-1: no limit) for a key or a signal, and takes in
// whatever has come. True when input is waiting that was left unread because
// the queue is full.
bool TerminalDevice::Session::pump(int timeoutMs) {
    if (!deferredSignals_.empty()) handleSignals();
    const bool room = keys_.hasRoom();
    // With the queue full there is nothing to wait for but a signal.
    if (!room) timeoutMs = 0;
    pollfd fds[2] = {{input_, POLLIN, 0}, {relay_->fd(), POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeoutMs);
    if (ready < 0) return false;  // EINTR: the signal's byte is in the pipe for the next round
    if ((fds[1].revents & POLLIN) != 0) handleSignals();
    if ((fds[0].revents & POLLIN) != 0) {
        if (!room) return true;
        readInput();
    } else if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        terminalLost();
    } else {
        expireIfDue();
    }
    return false;
}

void TerminalDevice::Session::readInput() {
    char bytes[4096];
    const ssize_t n = ::read(input_, bytes, sizeof bytes);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) terminalLost();  // end of input, or EIO: the terminal is gone
    decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(n)), Clock::now());
    takeEvents();
}

void TerminalDevice::Session::expireIfDue() {
    const auto deadline = decoder_.deadline();
    if (!deadline) return;
    const auto now = Clock::now();
    if (now < *deadline) return;
    decoder_.expire(now);
    takeEvents();
}

void TerminalDevice::Session::takeEvents() {
    for (auto& event : decoder_.takeEvents()) {
        switch (event.kind) {
        case KeyEvent::Kind::key:
        case KeyEvent::Kind::pressWithoutKey:
            // While the terminal is too small the user sees only the size
            // notice: a key then could change the document unseen, so it is
            // dropped, and it ends no wait.
            if (!painter_->showsSizeNotice()) keys_.add(std::move(event));
            break;
        case KeyEvent::Kind::keyboardProtocol:
            if (!keyboardProtocol_) {
                send(keyboardProtocolPush);
                keyboardProtocol_ = true;
                updateRestoreBytes();
            }
            break;
        }
    }
}

void TerminalDevice::Session::handleSignals() {
    std::vector<int> signals;
    signals.swap(deferredSignals_);
    const auto arrived = relay_->takeSignals();
    signals.insert(signals.end(), arrived.begin(), arrived.end());
    handle(signals);
}

void TerminalDevice::Session::handle(const std::vector<int>& signals) {
    // However many resizes are queued, the screen is fitted and painted once:
    // a flood of them costs one repaint, not one each.
    bool resized = false;
    for (const int signal : signals) {
        switch (signal) {
        case SIGWINCH: resized = true; break;
        case SIGCONT: resumeTerminal(); resized = false; break;
        case SIGTSTP: suspend(); resized = false; break;
        default: end(signal);
        }
    }
    if (resized) fitToTerminal();
}

// ---- The device --------------------------------------------------------------

TerminalDevice::TerminalDevice() : TerminalDevice(STDIN_FILENO, STDOUT_FILENO) {}
TerminalDevice::TerminalDevice(int inputFd, int outputFd) : session_(std::make_unique<Session>(inputFd, outputFd)) {}
TerminalDevice::~TerminalDevice() = default;

void TerminalDevice::present(const Screen& screen) { session_->present(screen); }
std::string TerminalDevice::takeKey() { return session_->takeKey(); }
void TerminalDevice::waitForInput() { session_->waitForInput(); }
void TerminalDevice::waitKeyPress(int seconds) { session_->waitKeyPress(seconds); }
void TerminalDevice::beep() { session_->beep(); }
void TerminalDevice::checkForEnd() { session_->checkForEnd(); }
void TerminalDevice::setPasteTarget(PasteTarget target) { session_->setPasteTarget(target); }

}  // namespace kalventor
