#include "commands/restore_backup.h"

#include <string_view>

#include "commands/error_trap.h"
#include "program/program.h"
#include "view/dialogs.h"
#include "view/message_box.h"

namespace kalventor {

namespace {

// The choices of the selection and the command line of each; an empty line
// copies nothing.
struct RestoreChoice {
    char letter;
    std::string_view commandLine;
};

constexpr RestoreChoice restoreChoices[] = {
    {'a', "COPY C:\\CONFIG.OLD C:\\CONFIG.SYS"},
    {'b', "COPY C:\\AUTOEXEC.OLD C:\\AUTOEXEC.BAT"},
    {'c', ""},
};

constexpr std::string_view choiceLetters = "abc";

}  // namespace

Mode restoreBackup(Program& program) {
    armErrorHandler(program, ErrorHandler::onFileError);
    showDialog(program, dialogs::undoSelection);
    const char letter = readChoiceKey(program, choiceLetters);
    for (const RestoreChoice& choice : restoreChoices) {
        if (choice.letter != letter || choice.commandLine.empty()) continue;
        program.files.runCommand(choice.commandLine);
        showCopyComplete(program);
    }
    return Mode::showMainScreen;
}

}  // namespace kalventor
