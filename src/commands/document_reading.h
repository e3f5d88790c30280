#pragma once

namespace kalventor {

struct Program;

// How a file went into the document.
struct FileRead {
    bool longFile = false;    // more than 60 lines: those past the 60th are kept unseen
    bool readInPart = false;  // over 8 MiB: reading stopped there
    bool notText = false;     // see readOpenFile
};

// Reads the file open for reading into the document: its first 61 lines
// into entries 3 to 63, whole, whatever their length, and every later line
// into the tail. At most 8 MiB of it is read. A file is not text when a NUL
// comes before its first Ctrl-Z (or its end), or more than 127 bytes follow
// that Ctrl-Z (a few bytes of padding after a last Ctrl-Z, as old editors
// wrote, are text); it is read all the same, for viewing.
FileRead readOpenFile(Program& program);

// Once the document is shown: tells the user about a file that is not text
// (that alone, whatever its length), is not all shown, or was read in part,
// and remembers one that is not text or was read in part as a file no save
// may write over.
void tellHowTheFileWasRead(Program& program, const FileRead& read);

}  // namespace kalventor
