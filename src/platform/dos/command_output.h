#pragma once

#include <string_view>

namespace kalventor {

// Where the output of a command run by FileServices::runCommand goes while it
// runs. The services know only this; the program shows it on the screen.
class CommandOutput {
public:
    virtual ~CommandOutput() = default;

    // The command is about to start.
    virtual void started() = 0;

    // The next piece of its output, as it arrived, in code page 437: CR goes
    // back to column 1 of the row, LF ends the line (column 1 of the next row),
    // every other byte as a DOS program writes it to the screen (the bell, tab
    // and cursor controls act, all else is a glyph). One call for each
    // piece read from the command, so each can be shown as it comes.
    virtual void write(std::string_view text) = 0;

    // The command has ended, or its wait was abandoned by an exception: called
    // once after every started(), on every path out.
    virtual void finished() noexcept = 0;

    // Called again and again while the command runs (at least every 50 ms):
    // throws to abandon the wait when the program must end. The command is
    // then terminated before the exception goes on.
    virtual void checkForEnd() {}
};

}  // namespace kalventor
