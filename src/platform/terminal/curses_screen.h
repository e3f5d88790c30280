#pragma once

#include <cstdio>
#include <memory>

#include "platform/terminal/curses_wide.h"

namespace kalventor::terminal {

// The curses screen of one terminal, and the two streams it runs on: started
// (newterm, and made the current screen) by the constructor, deleted with
// its streams closed by the destructor, however the owner's construction
// ends. Ending curses' modes (endwin) is TerminalModes' job, before this
// goes.
class CursesScreen {
public:
    // Throws TerminalUnavailable when curses cannot start on the terminal.
    // The descriptors stay open and belong to the caller: the streams are on
    // copies of them.
    CursesScreen(const char* term, int inputFd, int outputFd);
    ~CursesScreen();
    CursesScreen(const CursesScreen&) = delete;
    CursesScreen& operator=(const CursesScreen&) = delete;

private:
    struct CloseStream {
        void operator()(std::FILE* stream) const noexcept { std::fclose(stream); }
    };
    using Stream = std::unique_ptr<std::FILE, CloseStream>;
    static Stream openCopy(int fd, const char* mode) noexcept;

    Stream output_;
    Stream input_;
    SCREEN* screen_ = nullptr;
};

}  // namespace kalventor::terminal
