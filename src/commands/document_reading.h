#pragma once

namespace kalventor {

struct Program;

// How a file went into the document.
struct FileRead {
    bool longFile = false;    // more than 60 lines: those past the 60th are kept unseen
    bool readInPart = false;  // over 8 MiB: reading stopped there
};

// Reads the file open for reading into the document: its first 61 lines
// into entries 3 to 63, whole, whatever their length, and every later line
// into the tail. At most 8 MiB of it is read.
FileRead readOpenFile(Program& program);

// Once the document is shown: tells the user about a file that is not all
// shown, or that was read in part, and remembers one read in part as a file
// no save may write over.
void tellHowTheFileWasRead(Program& program, const FileRead& read);

}  // namespace kalventor
