#pragma once

#include "program/mode.h"
#include "program/text_buffer.h"

namespace kalventor {

struct Program;

// The field's columns on row 2: the longest name that can be typed is 51
// characters.
inline constexpr int firstFieldColumn = 30;
inline constexpr int longestTypedName = lineWidth - firstFieldColumn + 1;

// Asks for a file name on row 2: "FILE NAME:" at column 20, the field in
// columns 30-80 (line table entry 2, at most 51 characters), edited by the
// line editor. Enter sets `fileName` to the text exactly as typed (trailing
// blanks dropped) and goes on at `onEnter`, the read or the write of that
// file; Esc goes back to the menu bar with `fileName` unchanged.
Mode promptFileName(Program& program, Mode onEnter);

}  // namespace kalventor
