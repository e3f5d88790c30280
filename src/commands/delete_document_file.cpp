#include "commands/delete_document_file.h"

#include <string_view>

#include "commands/error_trap.h"
#include "commands/rescue.h"
#include "platform/dos_error.h"
#include "program/program.h"
#include "view/dialogs.h"
#include "view/message_box.h"

namespace kalventor {

namespace {

// The document has one file. A name with wildcards (left in fileName by a
// New name that failed) names no file of its own but would match many:
// deleting it would erase every file it matches. It is a bad file name here.
void deleteTheOneFile(Program& program, std::string_view name) {
    if (name.find_first_of("*?") != std::string_view::npos) throw DosError(ErrorCode::badFileName);
    program.files.deleteFile(name);
}

}  // namespace

Mode deleteDocumentFile(Program& program) {
    showDialog(program, dialogs::deleteConfirmation);
    if (!YesNoPrompt(program)) return Mode::startUntitledDocument;

    armErrorHandler(program, ErrorHandler::onFileError);
    deleteTheOneFile(program, program.state.fileName);
    program.buffer.clearCellGrid();
    program.buffer.clearLineTable();
    forgetDocumentOnDisk(program);
    program.state.fileName = untitledName;
    return Mode::startUntitledDocument;
}

}  // namespace kalventor
