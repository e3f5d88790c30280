#include "platform/terminal/terminal_modes.h"

#include <signal.h>

#include "platform/terminal/curses_wide.h"
#include "platform/write_all.h"

namespace kalventor::terminal {

TerminalModes::TerminalModes(int inputFd, int outputFd, const termios& originalMode)
    : input_(inputFd), output_(outputFd), originalMode_(originalMode), programMode_(originalMode) {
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
    programMode_.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    programMode_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    programMode_.c_cflag |= CS8;
    programMode_.c_cc[VMIN] = 1;
    programMode_.c_cc[VTIME] = 0;
    ::tcsetattr(input_, TCSANOW, &programMode_);
    def_prog_mode();
}

void TerminalModes::giveBack() noexcept {
    if (!held_) return;
    held_ = false;
    // A job in the background would be stopped by SIGTTOU here, before it
    // could end; it gives the terminal back all the same.
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGTTOU, &ignore, &previous);
    if (outputLost_) ::tcflush(output_, TCOFLUSH);
    writeAll(output_, undo_);
    curs_set(1);
    endwin();
    ::tcsetattr(input_, TCSANOW, &originalMode_);
    ::sigaction(SIGTTOU, &previous, nullptr);
}

bool TerminalModes::retake() noexcept {
    if (held_) return false;
    held_ = true;
    return true;
}

void TerminalModes::reapply() noexcept {
    ::tcsetattr(input_, TCSANOW, &programMode_);
    reset_prog_mode();
}

}  // namespace kalventor::terminal
