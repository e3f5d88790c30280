#pragma once

#include <span>
#include <string_view>

namespace kalventor {

class Console;

// One line of a help page at the place it is shown; an empty text is a line
// end alone.
struct HelpLine {
    int row;
    int column;
    std::string_view text;
};

// A page: its heading on row 2, then its lines in the order they are shown,
// the last on row 24. Rows that are not listed stay blank.
using HelpPage = std::span<const HelpLine>;

extern const HelpPage configSysHelpPage;
extern const HelpPage autoexecBatHelpPage;
extern const HelpPage generalHelpPage1;
extern const HelpPage generalHelpPage2;

// Clears rows 2-25 and writes the page, a line end after each line, in the
// colours and with the cursor visibility in force; then waits for the next
// key press, which stays in the keyboard buffer.
void showHelpPage(Console& console, HelpPage page);

}  // namespace kalventor
