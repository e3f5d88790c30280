#pragma once

#include <memory>
#include <string>

#include "platform/console_device.h"
#include "platform/terminal/terminal_unavailable.h"

namespace kalventor {

// The console shown in the terminal the program was started from, drawn with
// curses at the terminal's top-left, its keyboard read from the tty.
//
// Construction takes the terminal over (alternate screen, raw keyboard: Ctrl-C,
// Ctrl-Z, Ctrl-S, Ctrl-Q and Ctrl-\ are keys; bracketed paste where the
// terminal has it); destruction gives it back as it was. A job in the
// background waits, running and asleep, until it is brought to the foreground
// (where a stopped one could not be ended but by SIGKILL).
//
// The program ends from outside by unwinding: key reads, waits, `present` and
// `checkForEnd` throw ProgramEnd
//   - on SIGTERM, SIGHUP, SIGINT and SIGQUIT, with that signal;
//   - when the terminal goes away (input ends, reads or writes fail), as if
//     hung up: with SIGHUP;
// and go on throwing it from then on. Whoever catches it in `main` lets the
// device be destroyed (the terminal given back) and then ends the process by
// the signal (see process_end.h). A crash (SIGSEGV, SIGABRT, SIGBUS, SIGFPE,
// SIGILL) cannot unwind: the terminal is restored at once and the signal
// re-raised. SIGTSTP suspends the program with the terminal given back, and
// it resumes with the screen redrawn:
//
//     try {
//         TerminalDevice terminal;     // may throw TerminalUnavailable
//         Console console(terminal);
//         ...
//     } catch (const ProgramEnd& end) { terminal::endProcess(end); }
//
// Only one device may exist at a time (a second throws std::logic_error). The
// constructor sets the C library's LC_CTYPE from the environment: in a UTF-8
// locale the screen shows code page 437 glyphs, elsewhere ASCII stand-ins.
class TerminalDevice : public ConsoleDevice {
public:
    // The terminal on standard input and standard output.
    TerminalDevice();
    // The terminal on these descriptors, which stay open and belong to the
    // caller (tests: a pseudo-terminal).
    TerminalDevice(int inputFd, int outputFd);
    ~TerminalDevice() override;
    TerminalDevice(const TerminalDevice&) = delete;
    TerminalDevice& operator=(const TerminalDevice&) = delete;

    // Sends only what changed since the last present, in one write. A
    // terminal smaller than 80 x 25 shows one line asking for that size
    // instead; the screen comes back whole when it grows.
    void present(const Screen& screen) override;
    std::string takeKey() override;
    // Sleeps in poll() on the tty and the signal pipe: an idle program costs
    // no CPU. Returns once a key is in the buffer.
    void waitForInput() override;
    // Any key pressed after the call ends it; where the terminal speaks the
    // kitty keyboard protocol, Shift, Ctrl or Alt alone too.
    void waitKeyPress(int seconds) override;
    void beep() override;
    void checkForEnd() override;
    void setPasteTarget(PasteTarget target) override;

private:
    class Session;
    std::unique_ptr<Session> session_;
};

}  // namespace kalventor
