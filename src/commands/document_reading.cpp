#include "commands/document_reading.h"

#include <cstddef>

#include "commands/file_kept_whole.h"
#include "program/program.h"
#include "view/dialogs.h"

namespace kalventor {

namespace {

// The most of a file that is read: no start-up file comes near it, so a file
// past it (a log, a disk image picked by mistake) costs milliseconds and a
// few MiB, not the machine.
constexpr std::size_t readLimit = std::size_t{8} << 20;

// The most bytes after the first Ctrl-Z that a text file has.
constexpr std::size_t paddingAfterEndMark = 127;

bool isText(FileServices& files) {
    return !files.nulBeforeEndOfFile() && files.bytesAfterEndMark(paddingAfterEndMark + 1) <= paddingAfterEndMark;
}

const Dialog* messageFor(const FileRead& read) {
    if (read.notText) return &dialogs::notTextFile;
    if (read.readInPart) return &dialogs::fileTooLarge;
    if (read.longFile) return &dialogs::fileTooLong;
    return nullptr;
}

}  // namespace

FileRead readOpenFile(Program& program) {
    FileServices& files = program.files;
    TextBuffer& buffer = program.buffer;
    files.setReadLimit(readLimit);
    int index = firstDocumentLine;
    while (index <= overflowLine && !files.atEndOfFile()) buffer.setLine(index++, files.readLine());

    FileRead read;
    if (index > overflowLine) {
        DocumentTail tail;
        while (!files.atEndOfFile()) tail.append(files.readLine());
        buffer.keepLinesPastDocument(std::move(tail));
        read.longFile = true;
    }
    read.readInPart = files.readLimitReached();
    read.notText = !isText(files);
    return read;
}

void tellHowTheFileWasRead(Program& program, const FileRead& read) {
    rememberWhetherToKeepWhole(program, read.readInPart || read.notText);
    const Dialog* message = messageFor(read);
    if (!message) return;
    showDialog(program, *message);
    program.console.waitKeyPress(0);
}

}  // namespace kalventor
