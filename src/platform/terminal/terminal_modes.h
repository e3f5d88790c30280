#pragma once

#include <termios.h>

#include <string>
#include <utility>

namespace kalventor::terminal {

// The terminal's modes while the program holds it, and their return.
//
// The constructor puts curses and the tty into the program's modes (raw in
// full: Ctrl-C, Ctrl-Z, Ctrl-\, Ctrl-S and Ctrl-Q are keys, CR is not
// translated, every byte comes at once); giving back, by `giveBack` or at
// the latest by the destructor, undoes them: the undo bytes are sent, curses
// ends its modes (endwin) and the tty gets its original mode back. So a
// terminal is given back however its owner's construction or life ends.
//
// Pre: curses has started on the terminal (CursesScreen), and stays until
// this is gone.
class TerminalModes {
public:
    TerminalModes(int inputFd, int outputFd, const termios& originalMode);
    ~TerminalModes() { giveBack(); }
    TerminalModes(const TerminalModes&) = delete;
    TerminalModes& operator=(const TerminalModes&) = delete;

    // What turns off the modes the program turned on beyond curses' own,
    // sent first when the terminal is given back.
    void setUndoBytes(std::string bytes) noexcept { undo_ = std::move(bytes); }

    // The terminal takes no more output (a write failed): giving back first
    // drops what waits unsent, so that curses' last writes find room instead
    // of retrying a full terminal for ever.
    void outputLost() noexcept { outputLost_ = true; }

    // Does nothing when the terminal is given back already.
    void giveBack() noexcept;
    // Holds the terminal again after giving it back; false when it was
    // held all along.
    bool retake() noexcept;
    // Puts the program's modes on again: a shell may have changed the tty's
    // while the program was stopped.
    void reapply() noexcept;

private:
    int input_;
    int output_;
    termios originalMode_;
    termios programMode_;
    std::string undo_;
    bool held_ = true;
    bool outputLost_ = false;
};

}  // namespace kalventor::terminal
