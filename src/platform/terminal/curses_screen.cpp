/*
 * Runs curses on duplicated descriptors, so that closing its streams leaves the caller's open.
 */
#include "platform/terminal/curses_screen.h"

#include <unistd.h>

#include <string>

#include "platform/terminal/terminal_unavailable.h"

namespace kalventor::terminal {

CursesScreen::CursesScreen(const char* term, int inputFd, int outputFd)
    : output_(openCopy(outputFd, "w")), input_(openCopy(inputFd, "r")) {
    if (output_ && input_) screen_ = newterm(term, output_.get(), input_.get());
    // A failed copy of either descriptor ends here too; the stream members then close whatever was
    // opened.
    if (screen_ == nullptr)
        throw TerminalUnavailable(std::string("The terminal type \"") + term + "\" is not known here (TERM).");
    set_term(screen_);
}

// The members are destroyed after this body, so the streams outlive the screen using them.
CursesScreen::~CursesScreen() { delscreen(screen_); }

CursesScreen::Stream CursesScreen::openCopy(int fd, const char* mode) noexcept {
    const int copy = ::dup(fd);
    if (copy < 0) return nullptr;
    Stream stream(::fdopen(copy, mode));
    // fdopen owns the descriptor only when it succeeds.
    if (!stream) ::close(copy);
    return stream;
}

}  // namespace kalventor::terminal
