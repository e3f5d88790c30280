#pragma once

#include <chrono>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace kalventor::screenshot {

// A script of what a user does and what the tool records, one step a line:
//
//     # a comment; blank lines are passed over
//     wait 8                  time passes with no key (seconds)
//     key f Down Enter        keys pressed one after another, by name
//     type DEVICE=C:\DOS      every character of the rest of the line, a key each
//     expect 2 46 UNTITLED    the screen shows the text at row 2, column 46
//     shot main.png           the screen is written as a picture
//
// Key names: Enter, Esc, Backspace, Tab, Space, Ctrl-D, Up, Down, Left,
// Right, Home, End, PgUp, PgDn, Ins, Del, F1 to F12, or one character for
// itself.
struct PressKey {
    std::string key;  // as the console's keyboard read returns it
};
struct PassTime {
    std::chrono::milliseconds duration;
};
struct ExpectText {
    int row;
    int column;
    std::string text;  // code page 437
};
struct TakeShot {
    std::string file;
};
using ScriptStep = std::variant<PressKey, PassTime, ExpectText, TakeShot>;

struct ScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws ScriptError naming the line of the first step it cannot read.
std::vector<ScriptStep> parseKeyScript(const std::string& text);

}  // namespace kalventor::screenshot
