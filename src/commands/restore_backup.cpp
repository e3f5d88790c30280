#include "commands/restore_backup.h"

#include <string_view>

#include "commands/checked_copy.h"
#include "commands/error_trap.h"
#include "commands/load.h"
#include "platform/dos/dos_name.h"
#include "program/program.h"
#include "view/dialogs.h"
#include "view/message_box.h"

namespace kalventor {

namespace {

// The choices of the selection and the copy of each; an empty command line
// copies nothing.
struct RestoreChoice {
    char letter;
    FileCopy copy;
};

constexpr RestoreChoice restoreChoices[] = {
    {'a', {"C:\\CONFIG.OLD", "C:\\CONFIG.SYS", "COPY C:\\CONFIG.OLD C:\\CONFIG.SYS"}},
    {'b', {"C:\\AUTOEXEC.OLD", "C:\\AUTOEXEC.BAT", "COPY C:\\AUTOEXEC.OLD C:\\AUTOEXEC.BAT"}},
    {'c', {}},
};

constexpr std::string_view choiceLetters = "abc";

}  // namespace

Mode restoreBackup(Program& program) {
    armErrorHandler(program, ErrorHandler::onFileError);
    showDialog(program, dialogs::undoSelection);
    const char letter = readChoiceKey(program, choiceLetters);
    for (const RestoreChoice& choice : restoreChoices) {
        if (choice.letter != letter || choice.copy.commandLine.empty()) continue;
        const bool restored = runCheckedCopy(program, choice.copy);
        if (restored && dos::sameDosPath(choice.copy.target, program.state.fileName)) {
            // The open document is the restored file: it is read again, so
            // that what the screen shows (and a save would write) is what
            // the disk now holds.
            readDocument(program);
            program.state.modified = false;
        }
    }
    return Mode::showMainScreen;
}

}  // namespace kalventor
