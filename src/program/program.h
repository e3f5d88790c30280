#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/console.h"
#include "platform/dos/file_services.h"
#include "program/edit_window.h"
#include "program/error_handler.h"
#include "program/program_state.h"
#include "program/text_buffer.h"

namespace kalventor {

// Everything one run of the program owns. `main` makes one; tests make as
// many as they like.
struct Program {
    Console& console;
    FileServices& files;
    ProgramState state{};
    TextBuffer buffer{};
    EditWindow window{};
    ErrorHandler armedHandler = ErrorHandler::none;
    // The document lines as the file on disk held them when last loaded or
    // saved (entries 3 to 63, and how many lines the tail had), that file's
    // name ("" for none) and its stamp then: what a hang-up compares with
    // before it rescues edits, and whose edits they are; and what a save
    // compares the file with, to tell whether another program has changed
    // it since.
    LineTable documentOnDisk{};
    std::size_t documentOnDiskTailLines = 0;
    std::string documentOnDiskName{};
    std::optional<FileStamp> documentOnDiskStamp{};
    // A file the last load could not take whole (over 8 MiB, or not text):
    // no save may write over it ("" for none).
    std::string fileNotToSaveOver{};
};

}  // namespace kalventor
