#include "platform/terminal/terminal_device.h"

// The wide-character interface of ncursesw, without the macros that would
// clash with member names (erase, clear, move, ...).
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/program_end.h"
#include "platform/terminal/changed_span.h"
#include "platform/terminal/colour_style.h"
#include "platform/terminal/cursor_shape.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/signal_relay.h"
#include "platform/terminal/terminfo.h"
#include "platform/terminal/vga_palette.h"
#include "platform/write_all.h"

namespace kalventor {

namespace {

using Clock = std::chrono::steady_clock;
using terminal::KeyDecoder;
using terminal::KeyEvent;
using terminal::ColourMode;
using terminal::CursorShape;
using terminal::terminfoString;

// The kitty keyboard protocol, progressive enhancement: disambiguate escape
// codes (1), report alternate keys (4), report all keys as escape codes (8,
// which also reports modifier keys pressed alone), report associated text (16).
constexpr std::string_view keyboardProtocolQuery = "\x1b[?u";
constexpr std::string_view keyboardProtocolPush = "\x1b[>29u";
constexpr std::string_view keyboardProtocolPop = "\x1b[<u";

// Keys read from the terminal and not yet taken, beyond which no more input
// is read: a paste of megabytes waits in the kernel's buffer instead of
// growing the queue.
constexpr std::size_t maxQueuedKeys = 256;

}  // namespace

class TerminalDevice::Session {
public:
    Session(int inputFd, int outputFd);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void present(const Screen& screen);
    std::string takeKey();
    void waitForInput();
    void waitKeyPress(int seconds);
    void beep() { ::beep(); }
    void checkForEnd();
    void setPasteTarget(PasteTarget target) noexcept { pasteTarget_ = target; }

private:
    // Taking the terminal over and giving it back.
    void setUpTerminalModes();
    void setUpColours();
    void setUpCursorShape(std::string_view term);
    void leaveTerminal() noexcept;
    void resumeTerminal();
    void suspend();
    void waitForForeground();
    // Ends the program by unwinding: ProgramEnd is thrown now and from every
    // later call, and the destructor gives the terminal back.
    [[noreturn]] void end(int signal);
    [[noreturn]] void terminalLost() { end(SIGHUP); }
    void throwIfEnded() const;
    void updateRestoreBytes();
    // What turns off the modes the program turned on beyond curses' own: the
    // keyboard protocol, bracketed paste and the cursor shape.
    std::string modesToUndo() const;
    void send(std::string_view bytes);

    // Drawing.
    void fitToTerminal();
    void draw();
    void drawIfPending();
    bool typingAPaste() const noexcept;
    void drawSizeNotice();
    cchar_t cellFor(Cell cell);
    void definePair(int number);
    void showCursor();
    void sendCursorShape(CursorShape shape);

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
    termios programMode_{};
    std::unique_ptr<terminal::SignalRelay> relay_;
    FILE* outputFile_ = nullptr;
    FILE* inputFile_ = nullptr;
    SCREEN* curses_ = nullptr;
    bool inTerminal_ = false;  // between taking the terminal over and giving it back
    bool utf8_ = false;
    ColourMode colours_ = ColourMode::none;
    std::vector<terminal::ColourPair> pairs_;  // every pair the mode may use, by number from 1
    std::vector<bool> pairDefined_;            // by number: given to curses yet
    std::optional<int> end_;  // the signal the program ends by, once it must
    std::vector<int> deferredSignals_;  // seen by checkForEnd, acted on at the next key read

    std::string restoreTail_;  // what giving the terminal back always sends
    bool keyboardProtocol_ = false;
    std::string pasteOn_, pasteOff_;  // terminfo BE and BD: "" where the terminal has no bracketed paste
    bool cursorShapes_ = false;
    std::string cursorShapeTemplate_;  // terminfo Ss, or "" for plain DECSCUSR
    CursorShape shownShape_ = CursorShape::terminalDefault;

    struct QueuedKey {
        std::string key;
        bool pasted;
    };
    bool taken(const QueuedKey& key) const noexcept;

    KeyDecoder decoder_;
    std::deque<QueuedKey> keys_;
    PasteTarget pasteTarget_ = PasteTarget::none;
    std::uint64_t presses_ = 0;  // keys and key-less presses decoded so far

    Screen shown_{};  // the screen as last presented
    bool haveScreen_ = false;
    bool drawPending_ = false;  // shown_ is not drawn yet: a paste was being typed
    std::array<std::array<Cell, Screen::columns>, Screen::rows> drawn_{};  // what curses holds
    bool drawnValid_ = false;
    bool tooSmall_ = false;
};

TerminalDevice::Session::Session(int inputFd, int outputFd) : input_(inputFd), output_(outputFd) {
    if (::isatty(input_) == 0 || ::isatty(output_) == 0)
        throw TerminalUnavailable("KALVENTOR runs in a terminal: its standard input and output must be one.");
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0')
        throw TerminalUnavailable("TERM is not set: KALVENTOR needs to know what terminal it runs in.");
    if (::tcgetattr(input_, &originalMode_) != 0) throw TerminalUnavailable("The terminal's mode cannot be read.");
    if (!terminal::terminalTypeUsable(term, output_))
        throw TerminalUnavailable(std::string("The terminal type \"") + term + "\" is not known here (TERM).");

    std::setlocale(LC_CTYPE, "");
    utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    decoder_ = KeyDecoder(utf8_ ? terminal::InputEncoding::utf8 : terminal::InputEncoding::latin1);

    // Before curses starts, so that it leaves these signals to us.
    relay_ = std::make_unique<terminal::SignalRelay>(input_, output_, originalMode_);
    waitForForeground();

    outputFile_ = ::fdopen(::dup(output_), "w");
    inputFile_ = ::fdopen(::dup(input_), "r");
    if (outputFile_ != nullptr && inputFile_ != nullptr) curses_ = newterm(term, outputFile_, inputFile_);
    if (curses_ == nullptr) {
        if (outputFile_ != nullptr) std::fclose(outputFile_);
        if (inputFile_ != nullptr) std::fclose(inputFile_);
        throw TerminalUnavailable(std::string("The terminal type \"") + term + "\" is not known here (TERM).");
    }
    set_term(curses_);
    inTerminal_ = true;
    setUpTerminalModes();
    setUpColours();
    setUpCursorShape(term);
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

TerminalDevice::Session::~Session() {
    leaveTerminal();
    delscreen(curses_);
    std::fclose(outputFile_);
    std::fclose(inputFile_);
}

void TerminalDevice::Session::setUpTerminalModes() {
    raw();
    noecho();
    nonl();
    // Curses must never put off an update because keys are waiting: the
    // model is presented once per key and has to arrive whole.
    typeahead(-1);
    intrflush(stdscr, FALSE);
    idlok(stdscr, TRUE);
    leaveok(stdscr, FALSE);
    // Raw in full on the descriptor the keys come from: no signals from
    // Ctrl-C, Ctrl-Z or Ctrl-\, no flow control by Ctrl-S and Ctrl-Q, no
    // translation of CR, every byte at once.
    programMode_ = originalMode_;
    programMode_.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    programMode_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    programMode_.c_cflag |= CS8;
    programMode_.c_cc[VMIN] = 1;
    programMode_.c_cc[VTIME] = 0;
    ::tcsetattr(input_, TCSANOW, &programMode_);
    def_prog_mode();
}

void TerminalDevice::Session::setUpColours() {
    if (!has_colors() || start_color() == ERR) return;
    colours_ = terminal::colourModeFor(COLORS, COLOR_PAIRS);
    pairs_ = terminal::colourPairs(colours_);
    pairDefined_.assign(pairs_.size() + 1, false);
    // What curses paints outside the 80 x 25 screen: light grey on black.
    const cchar_t blank = cellFor(Cell{' ', 0x07});
    wbkgrndset(stdscr, &blank);
}

// Pairs are defined when a cell first needs one: a screen uses a handful of
// the 128, and defining each costs curses a search of the pairs it has.
void TerminalDevice::Session::definePair(int number) {
    if (number <= 0 || pairDefined_[number]) return;
    const auto& [pair, foreground, background] = pairs_[number - 1];  // numbered from 1, in order
    if (colours_ == ColourMode::direct) {
        // A direct-colour terminfo entry sends values below 8 as the
        // ANSI colours of the theme: black is sent as 1/1/1 instead.
        auto rgb = [](int colour) { return colour == 0 ? 0x010101 : static_cast<int>(vga::rgb[colour]); };
        init_extended_pair(pair, rgb(foreground), rgb(background));
    } else {
        init_pair(static_cast<short>(pair), vga::ansi[foreground], vga::ansi[background]);
    }
    pairDefined_[number] = true;
}

void TerminalDevice::Session::setUpCursorShape(std::string_view term) {
    cursorShapeTemplate_ = terminfoString("Ss");
    cursorShapes_ = !cursorShapeTemplate_.empty() || terminal::knownToTakeCursorShape(term);
}

std::string TerminalDevice::Session::modesToUndo() const {
    std::string bytes;
    if (keyboardProtocol_) bytes += keyboardProtocolPop;
    bytes += pasteOff_;
    // DECSCUSR 0 gives the terminal its own configured shape back; terminfo's
    // Se names one fixed shape (tmux-256color: a steady block) instead.
    if (shownShape_ != CursorShape::terminalDefault) bytes += "\x1b[0 q";
    return bytes;
}

void TerminalDevice::Session::updateRestoreBytes() { relay_->setRestoreBytes(modesToUndo() + restoreTail_); }

void TerminalDevice::Session::send(std::string_view bytes) {
    // Curses has flushed its own buffer by the end of every call that
    // writes, so bytes sent here land in order.
    if (writeAll(output_, bytes) != 0) terminalLost();
}

void TerminalDevice::Session::leaveTerminal() noexcept {
    if (!inTerminal_) return;
    inTerminal_ = false;
    // A job in the background would be stopped by SIGTTOU here, before it
    // could end; it gives the terminal back all the same.
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGTTOU, &ignore, &previous);
    writeAll(output_, modesToUndo());
    curs_set(1);
    endwin();
    ::tcsetattr(input_, TCSANOW, &originalMode_);
    ::sigaction(SIGTTOU, &previous, nullptr);
}

void TerminalDevice::Session::resumeTerminal() {
    waitForForeground();
    if (!inTerminal_) {
        inTerminal_ = true;
        if (keyboardProtocol_) send(keyboardProtocolPush);
        send(pasteOn_);
        shownShape_ = CursorShape::terminalDefault;
    }
    // A shell may have changed the tty's mode while the program was stopped.
    ::tcsetattr(input_, TCSANOW, &programMode_);
    reset_prog_mode();
    clearok(curscr, TRUE);
    fitToTerminal();
}

void TerminalDevice::Session::suspend() {
    leaveTerminal();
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
    // Terminals rewrap or keep old cells on a resize: paint everything anew.
    clearok(curscr, TRUE);
    drawnValid_ = false;
    if (haveScreen_ || LINES < Screen::rows || COLS < Screen::columns) draw();
}

bool TerminalDevice::Session::typingAPaste() const noexcept {
    return !keys_.empty() && keys_.front().pasted && taken(keys_.front());
}

void TerminalDevice::Session::drawIfPending() {
    if (drawPending_) draw();
}

void TerminalDevice::Session::draw() {
    drawPending_ = false;
    if (LINES < Screen::rows || COLS < Screen::columns) return drawSizeNotice();
    if (tooSmall_) {
        tooSmall_ = false;
        werase(stdscr);
        drawnValid_ = false;
    }
    // Only the changed span of a row reaches curses: its update then
    // compares and sends no more than that.
    for (int row = 0; row < Screen::rows; ++row) {
        const auto& wanted = shown_.cells[row];
        const auto span = drawnValid_ ? terminal::changedSpan(drawn_[row], wanted)
                                      : terminal::ColumnSpan{0, Screen::columns};
        if (!span) continue;
        std::array<cchar_t, Screen::columns> cells;
        for (int i = 0; i < span->count; ++i) cells[i] = cellFor(wanted[span->first + i]);
        mvwadd_wchnstr(stdscr, row, span->first, cells.data(), span->count);
        drawn_[row] = wanted;
    }
    drawnValid_ = true;
    showCursor();
}

void TerminalDevice::Session::showCursor() {
    const Cursor& cursor = shown_.cursor;
    // The pending column 81 shows in column 80.
    wmove(stdscr, cursor.row - 1, std::min(cursor.column, Screen::columns) - 1);
    wnoutrefresh(stdscr);
    if (!cursor.visible) curs_set(0);
    doupdate();
    if (!cursor.visible) return;
    curs_set(1);
    const CursorShape shape = terminal::cursorShapeFor(cursor.startLine);
    if (cursorShapes_ && shape != shownShape_) sendCursorShape(shape);
}

void TerminalDevice::Session::sendCursorShape(CursorShape shape) {
    const int number = static_cast<int>(shape);
    if (!cursorShapeTemplate_.empty()) {
        if (const char* sequence = tiparm(cursorShapeTemplate_.c_str(), number)) send(sequence);
    } else {
        send("\x1b[" + std::to_string(number) + " q");
    }
    shownShape_ = shape;
    updateRestoreBytes();
}

void TerminalDevice::Session::drawSizeNotice() {
    tooSmall_ = true;
    werase(stdscr);
    char notice[160];
    std::snprintf(notice, sizeof notice, "KALVENTOR needs a terminal of 80 x 25; this one is %d x %d.", COLS, LINES);
    // Not into the bottom-right corner of a one-line terminal: it would scroll.
    const int room = LINES > 1 ? COLS : COLS - 1;
    mvwaddnstr(stdscr, 0, 0, notice, std::max(room, 0));
    wnoutrefresh(stdscr);
    curs_set(0);
    doupdate();
}

cchar_t TerminalDevice::Session::cellFor(Cell cell) {
    const terminal::CellStyle style = terminal::styleFor(cell, colours_);
    definePair(style.pair);
    attr_t attributes = A_NORMAL;
    if (style.bold) attributes |= A_BOLD;
    if (style.dim) attributes |= A_DIM;
    if (style.blink) attributes |= A_BLINK;
    if (style.reverse) attributes |= A_REVERSE;
    const wchar_t text[2] = {utf8_ ? static_cast<wchar_t>(cp437::toUnicode(style.glyph))
                                   : static_cast<wchar_t>(cp437::asciiStandIn(style.glyph)),
                             L'\0'};
    cchar_t out{};
    setcchar(&out, text, attributes, static_cast<short>(style.pair), nullptr);
    return out;
}

void TerminalDevice::Session::present(const Screen& screen) {
    throwIfEnded();
    if (!deferredSignals_.empty() || relay_->signalsWaiting()) handleSignals();
    shown_ = screen;
    haveScreen_ = true;
    // While the keys of a paste are being typed, the screen is drawn once
    // they stop coming, not after each: a paste costs its keys, not a
    // terminal update per character.
    if (typingAPaste()) {
        drawPending_ = true;
        return;
    }
    draw();
    // A terminal that has gone away shows it here first, as a hang-up.
    pollfd out{output_, POLLOUT, 0};
    if (::poll(&out, 1, 0) > 0 && (out.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) terminalLost();
}

// ---- Input -----------------------------------------------------------------

// Whether a key goes to the program where it is now: a pasted one only
// where the paste is typed (see PasteTarget).
bool TerminalDevice::Session::taken(const QueuedKey& key) const noexcept {
    if (!key.pasted) return true;
    switch (pasteTarget_) {
    case PasteTarget::none: return false;
    case PasteTarget::document: return true;
    case PasteTarget::field: return key.key != keys::enter;
    }
    return false;
}

std::string TerminalDevice::Session::takeKey() {
    throwIfEnded();
    // With keys queued, more input can wait until they are taken.
    if (keys_.empty() || !deferredSignals_.empty() || relay_->signalsWaiting()) pump(0);
    if (!typingAPaste()) drawIfPending();
    while (!keys_.empty()) {
        QueuedKey key = std::move(keys_.front());
        keys_.pop_front();
        if (taken(key)) return std::move(key.key);
    }
    return {};
}

void TerminalDevice::Session::waitForInput() {
    throwIfEnded();
    drawIfPending();
    while (keys_.empty()) pump(millisecondsUntil(std::nullopt, decoder_.deadline()));
}

void TerminalDevice::Session::waitKeyPress(int seconds) {
    throwIfEnded();
    drawIfPending();
    // What has come in already was typed before the call. With the queue
    // full, whatever waits unread in the kernel counts as the press.
    if (pump(0)) return;
    const std::uint64_t pressesBefore = presses_;
    std::optional<Clock::time_point> end;
    if (seconds > 0) end = Clock::now() + std::chrono::seconds(seconds);
    while (presses_ == pressesBefore) {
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
    const bool room = keys_.size() < maxQueuedKeys;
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
            if (tooSmall_) break;
            // A paste that would go nowhere is dropped as it comes: it ends
            // no wait and fills no queue.
            if (event.pasted && pasteTarget_ == PasteTarget::none) break;
            if (event.kind == KeyEvent::Kind::key) keys_.push_back({std::move(event.key), event.pasted});
            ++presses_;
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
