#pragma once

#include <string>
#include <string_view>

namespace kalventor::check {

// What COMMAND.COM runs of one batch line: `word` after @, LH/LOADHIGH and
// its switches, and the command after IF [NOT] EXIST x / ERRORLEVEL n /
// a==b, with redirection (< > >> and a | and what follows) stripped.
struct BatchCommand {
    enum class Kind { none, label, command };
    Kind kind = Kind::none;
    std::string label;      // a label, without its colon
    std::string word;       // the command as typed
    std::string arguments;  // the rest of the command, trimmed
};

BatchCommand parseBatchLine(std::string_view line);

// The first word of `text`, up to a blank or one of , ; = /.
std::string_view commandWord(std::string_view text) noexcept;

}  // namespace kalventor::check
