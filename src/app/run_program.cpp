#include "app/run_program.h"

#include "app/menus.h"
#include "app/restart_points.h"
#include "app/starting_document.h"
#include "app/title_screen.h"
#include "commands/delete_document_file.h"
#include "commands/error_trap.h"
#include "commands/load.h"
#include "commands/print_document.h"
#include "commands/rescue.h"
#include "commands/restore_backup.h"
#include "commands/save.h"
#include "edit/edit_loop.h"
#include "edit/file_name_field.h"
#include "help/help_topics.h"
#include "platform/program_end.h"
#include "program/mode.h"
#include "program/program.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kalventor {

namespace {

Mode startUp(Program& program, const std::optional<std::string>& document) {
    program.console.setTextWindow();
    program.console.setColours(7, 0);
    showTitleScreen(program);
    return document ? loadStartingDocument(program, *document) : Mode::startUntitledDocument;
}

// Where the File menu's start-up files go: an edited document is offered a
// save under its own name, then the document is named and loaded.
Mode loadStartUpFile(Program& program, std::string_view name) {
    if (!offerSaveBeforeLoading(program)) return Mode::showMainScreen;
    program.state.fileName = name;
    return loadDocument(program);
}

// Other files: the name is typed first (Esc asks nothing); the field has
// named the document by then, so the offer of a save sees it under its own
// name again, and the typed name is the document's only for the read.
Mode loadOtherFile(Program& program) {
    const std::string ownName = program.state.fileName;
    const Mode next = promptFileName(program, Mode::readDocument);
    if (next != Mode::readDocument) return next;
    std::string typedName = std::exchange(program.state.fileName, ownName);
    if (!offerSaveBeforeLoading(program)) return Mode::showMainScreen;
    program.state.fileName = std::move(typedName);
    return Mode::readDocument;
}

Mode run(Program& program, Mode mode, const std::optional<std::string>& document) {
    switch (mode) {
    case Mode::startUp: return startUp(program, document);
    case Mode::startUntitledDocument: return startUntitledDocument(program);
    case Mode::showMainScreen: return showMainScreen(program);
    case Mode::returnToMenuBar: return returnToMenuBar(program);
    case Mode::menuBar: return menuBarLoop(program);
    case Mode::pullDown: return pullDownLoop(program);
    case Mode::editDocument: return enterEditMode(program);
    case Mode::showConfigSysHelp: return showConfigSysHelp(program);
    case Mode::showAutoexecBatHelp: return showAutoexecBatHelp(program);
    case Mode::showGeneralHelp: return showGeneralHelp(program);
    case Mode::printDocument: return printDocument(program);
    case Mode::restoreBackup: return restoreBackup(program);
    case Mode::deleteDocumentFile: return deleteDocumentFile(program);
    case Mode::loadConfigSys: return loadStartUpFile(program, configSysName);
    case Mode::loadAutoexecBat: return loadStartUpFile(program, autoexecBatName);
    case Mode::promptNameToRead: return loadOtherFile(program);
    case Mode::promptNameToWrite: return promptFileName(program, Mode::writeDocument);
    case Mode::readDocument: return readDocument(program);
    case Mode::saveDocument: return saveDocument(program);
    case Mode::writeDocument: return writeDocument(program);
    case Mode::confirmQuit: return confirmQuit(program);
    case Mode::quit: return Mode::quit;
    }
    return Mode::quit;
}

}  // namespace

RunResult runProgram(Program& program, const std::optional<std::string>& document) {
    Mode mode = Mode::startUp;
    std::optional<ErrorCode> failure;
    while (mode != Mode::quit) {
        // A failure abandons its command and is reported by the handler armed
        // for it, which continues at a restart point. A failure while a
        // handler reports one has nobody left to report it.
        const bool handling = failure.has_value();
        try {
            mode = handling ? handleFailure(program, *std::exchange(failure, std::nullopt)) : run(program, mode, document);
        } catch (ProgramEnd& end) {
            // Ended from outside: the document is still at hand here, before
            // the terminal is given back.
            end.notice = rescueUnsavedEdits(program);
            throw;
        } catch (const Restart& restart) {
            mode = restart.next;
        } catch (const DosError& error) {
            if (handling) return RunResult{error.code()};
            failure = error.code();
        }
    }
    return RunResult{};
}

}  // namespace kalventor
