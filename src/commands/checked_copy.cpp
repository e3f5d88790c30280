#include "commands/checked_copy.h"

#include "program/program.h"
#include "view/dialogs.h"
#include "view/message_box.h"

namespace kalventor {

bool runCheckedCopy(Program& program, const FileCopy& copy) {
    const int status = program.files.runCommand(copy.commandLine);
    // A status of 0 alone is not enough: an interpreter of the user's own
    // may say nothing of a copy it could not make.
    if (status == 0 && program.files.sameBytes(copy.source, copy.target)) {
        showCopyComplete(program);
        return true;
    }
    showDialog(program, dialogs::copyFailed, copy.target, copy.source);
    program.console.waitKeyPress(0);
    return false;
}

}  // namespace kalventor
