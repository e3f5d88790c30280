#pragma once

#include <string_view>

namespace kalventor {

struct Program;

// A COPY line for the command interpreter and the two files it names.
struct FileCopy {
    std::string_view source;
    std::string_view target;
    std::string_view commandLine;
};

// Hands the copy's line to the command interpreter, then tells the user
// what it did: the copy counts as done only when the interpreter ended with
// status 0 and the target now holds exactly the source's bytes. Done: the
// copy-complete message (showCopyComplete). Otherwise: the bell and the
// copy-failed message, until a key. Returns whether it was done. An
// interpreter that cannot be started throws, as runCommand does.
bool runCheckedCopy(Program& program, const FileCopy& copy);

}  // namespace kalventor
