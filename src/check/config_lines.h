#pragma once

#include <string>
#include <vector>

namespace kalventor::check {

// One line of CONFIG.SYS (or FDCONFIG.SYS) as DOS reads it at boot.
struct ConfigLine {
    enum class Kind {
        blank,        // empty, REM or a ; comment
        blockHeader,  // [NAME]
        directive,    // KEYWORD=value
        menuText,     // FDCONFIG.SYS: "MENU 1 - text", shown on its menu
        unreadable,   // no keyword DOS could take
    };
    int number = 0;  // from 1
    Kind kind = Kind::blank;
    std::string block;        // blockHeader: the name, upper case
    std::string keyword;      // directive: upper case, without the ?
    bool query = false;       // DEVICE?= : asked at boot
    std::string menuChoices;  // FDCONFIG.SYS "124?": the menu choices that run it; empty: all
    std::string value;        // after the = (or the blank), trimmed
};

// `freeDos`: the FDCONFIG.SYS forms are read as well (the n? and ! prefixes,
// MENU lines).
std::vector<ConfigLine> parseConfigLines(const std::vector<std::string>& lines, bool freeDos);

// The first word of a value ("C:\DOS\EMM386.EXE" of "C:\DOS\EMM386.EXE NOEMS").
std::string firstWord(const std::string& value);

}  // namespace kalventor::check
