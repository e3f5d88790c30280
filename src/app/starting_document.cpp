#include "app/starting_document.h"

#include "app/restart_points.h"
#include "commands/load.h"
#include "platform/dos/dos_name.h"
#include "platform/keys.h"
#include "program/program.h"

namespace kalventor {

Mode loadStartingDocument(Program& program, std::string_view name) {
    // The key that ended the title screen, and any typed with it, were meant
    // for the title screen: none may answer the backup offer or the
    // file-not-found question. What is left is what the file-name field
    // leaves: its Enter, read last, so that the menu bar drops the key of
    // any message the load shows, as it does after a load from the field.
    while (!program.console.pollKey().empty()) {
    }
    program.state.lastKey = keys::enter;
    startUntitledDocument(program);
    showMainScreen(program);
    if (dos::equalsIgnoringCase(name, configSysName)) return Mode::loadConfigSys;
    if (dos::equalsIgnoringCase(name, autoexecBatName)) return Mode::loadAutoexecBat;
    program.state.fileName = name;
    return Mode::readDocument;
}

}  // namespace kalventor
