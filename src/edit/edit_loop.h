#pragma once

#include "program/mode.h"

namespace kalventor {

struct Program;

// What the line editor's key loop works on, over the window the EditWindow
// holds.
struct EditTarget {
    enum class Kind { document, fileNameField };

    // The document: its lines scroll, and only Esc ends the loop.
    static constexpr EditTarget document() { return {Kind::document, Mode::menuBar}; }
    // The file-name field: one line, on which the keys that move between or
    // shift lines do nothing; Enter takes the name typed into `fileName` and
    // goes on at `onEnter` (the read or the write of that file).
    static constexpr EditTarget fileNameField(Mode onEnter) { return {Kind::fileNameField, onEnter}; }

    Kind kind;
    Mode onEnter;  // the field's
};

// Starts editing the document from its first line and runs the key loop.
// Marks the document as modified, whether or not anything is then changed.
Mode enterEditMode(Program& program);

// The line editor's key loop over `target`. Ends on Esc (the menu bar) and,
// in the field, on Enter.
Mode editLoop(Program& program, EditTarget target);

}  // namespace kalventor
