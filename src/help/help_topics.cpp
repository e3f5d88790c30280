#include "help/help_topics.h"

#include "help/help_page.h"
#include "program/program.h"

namespace kalventor {

namespace {

// The list that chose the topic leaves rows 2-25 as the text window, light
// grey on black and the cursor hidden, and the pages keep all three. The
// colours are set once more so that a page is never drawn in another's.
void prepareForPages(Console& console) { console.setColours(7, 0); }

}  // namespace

Mode showConfigSysHelp(Program& program) {
    prepareForPages(program.console);
    showHelpPage(program.console, configSysHelpPage);
    return Mode::returnToMenuBar;
}

Mode showAutoexecBatHelp(Program& program) {
    prepareForPages(program.console);
    showHelpPage(program.console, autoexecBatHelpPage);
    return Mode::returnToMenuBar;
}

Mode showGeneralHelp(Program& program) {
    prepareForPages(program.console);
    showHelpPage(program.console, generalHelpPage1);
    showHelpPage(program.console, generalHelpPage2);
    return Mode::returnToMenuBar;
}

}  // namespace kalventor
