#pragma once

#include <string_view>

namespace kalventor {

struct Program;

// The message box: rows 10-16, columns 25-64, black on light grey. It is
// painted over whatever is on the screen and never removed by itself.
void drawMessageBox(Program& program);

// Waits for a key whose lower-case form is one of `letters` (lower case)
// and returns that letter. A key read before the question appeared is never
// its answer; every other key, Esc and Enter included, is consumed and
// ignored.
char readChoiceKey(Program& program, std::string_view letters);

// readChoiceKey with y and n: true for yes.
bool YesNoPrompt(Program& program);

// "COPY PROCEEDURE COMPLETE!" over a freshly drawn edit area, until a key
// is pressed or 10 seconds pass. The key stays in the keyboard buffer.
void showCopyComplete(Program& program);

}  // namespace kalventor
