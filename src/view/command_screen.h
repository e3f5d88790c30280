#pragma once

#include <string_view>

#include "platform/console.h"
#include "platform/dos/command_output.h"

namespace kalventor {

// A command's output on the console, as DOS shows it: at the cursor, free to
// scroll the whole screen, each piece shown as it arrives. CR goes back to
// column 1, LF ends the line, other controls act as the console makes them.
//
// finished() gives the caller back its text window and colours, with the
// cursor where the output ended (the pending column 81 too); when that is
// below the window, the cursor takes a line end there: row 25, column 1, the
// only row below a window where it may stand.
class CommandScreen : public CommandOutput {
public:
    explicit CommandScreen(Console& console) : console_(console) {}

    void started() override;
    void write(std::string_view text) override;
    void finished() noexcept override;
    // Ends the wait by the console's end (a signal, a lost terminal).
    void checkForEnd() override { console_.checkForEnd(); }

private:
    Console& console_;
    ConsoleState caller_{};
};

}  // namespace kalventor
