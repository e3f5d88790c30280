#include "commands/print_document.h"

#include "commands/error_trap.h"
#include "program/program.h"

namespace kalventor {

namespace {

// Entries up to this one are always looked at; an empty one after it ends
// the print.
constexpr int lastAlwaysPrinted = 20;

}  // namespace

Mode printDocument(Program& program) {
    armErrorHandler(program, ErrorHandler::onPrinterError);
    // The overflow entry is never printed, even when every document line
    // holds text.
    for (int index = firstDocumentLine; index <= lastDocumentLine; ++index) {
        const std::string& text = program.buffer.line(index);
        if (!text.empty())
            program.files.printLine(text);
        else if (index > lastAlwaysPrinted)
            break;
    }
    // Ends the job, so a print command gets the whole document as one job
    // and its failure is reported now.
    program.files.finishPrintJob();
    return Mode::showMainScreen;
}

}  // namespace kalventor
