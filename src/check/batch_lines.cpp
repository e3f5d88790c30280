/*
 * Reduces one batch line to the label or command it holds. Blanks and @ signs come off first, then
 * a label is recognised; otherwise redirection is removed and a loop peels LH, LOADHIGH and IF
 * from the front until an ordinary command word is left. A line with nothing to run, such as a
 * REM, keeps the kind none.
 */
#include "check/batch_lines.h"

#include "check/line_text.h"
#include "platform/dos/dos_name.h"

namespace kalventor::check {

namespace {

// `word` must be the start of `text`: just its length is cut off.
std::string_view afterWord(std::string_view text, std::string_view word) { return trimmed(text.substr(word.size())); }

// The text without redirections: a < or > (or >>) and the name after it go,
// and so does a pipe with everything after it.
std::string withoutRedirection(std::string_view text) {
    // DIR > OUT.TXT /W keeps DIR and /W: what follows the file name still belongs to the command.
    std::string kept;
    for (std::size_t i = 0; i < text.size();) {
        const char ch = text[i];
        if (ch == '|') break;
        if (ch != '<' && ch != '>') {
            kept += ch;
            ++i;
            continue;
        }
        while (i < text.size() && (text[i] == '<' || text[i] == '>')) ++i;
        while (i < text.size() && isBlank(text[i])) ++i;
        while (i < text.size() && !isBlank(text[i]) && text[i] != '<' && text[i] != '>' && text[i] != '|') ++i;
    }
    return kept;
}

// The command after an IF's condition; empty when none follows.
std::string_view afterCondition(std::string_view text) {
    // NOT EXIST A.TXT GOTO END gives GOTO END. A==B GOTO END does too: the right-hand side ends at
    // the next blank.
    std::string_view word = commandWord(text);
    if (dos::upperCased(word) == "NOT") {
        text = afterWord(text, word);
        word = commandWord(text);
    }
    const std::string upper = dos::upperCased(word);
    if (upper == "EXIST" || upper == "ERRORLEVEL") {
        text = afterWord(text, word);
        return afterWord(text, commandWord(text));
    }
    const auto equals = text.find("==");
    if (equals == std::string_view::npos) return {};
    text = trimmed(text.substr(equals + 2));
    const auto end = text.find_first_of(" \t");
    return end == std::string_view::npos ? std::string_view{} : trimmed(text.substr(end));
}

// LH and LOADHIGH's own switches: /L:1,2 and /S.
std::string_view afterLoadHigh(std::string_view text) {
    // A switch runs to the next blank; commandWord would stop at the comma in /L:1,2.
    while (text.starts_with('/')) {
        const auto end = text.find_first_of(" \t");
        text = end == std::string_view::npos ? std::string_view{} : trimmed(text.substr(end));
    }
    return text;
}

}  // namespace

// PATH=C:\DOS gives PATH and DIR/W gives DIR, but a leading slash is kept, so /W is a word of its
// own.
std::string_view commandWord(std::string_view text) noexcept {
    std::size_t end = 0;
    while (end < text.size() && !isBlank(text[end]) && text[end] != ',' && text[end] != ';' && text[end] != '=' &&
           (text[end] != '/' || end == 0))
        ++end;
    return text.substr(0, end);
}

BatchCommand parseBatchLine(std::string_view line) {
    BatchCommand command;
    line = trimmed(line);
    while (line.starts_with('@')) line = trimmed(line.substr(1));
    if (line.starts_with(':')) {
        const std::string_view label = commandWord(trimmed(line.substr(1)));
        // "::" and ": text" are the comments that look like labels.
        if (!label.empty() && label.front() != ':') {
            command.kind = BatchCommand::Kind::label;
            command.label = label;
        }
        return command;
    }
    // `text` and `word` are views into `stripped`, which must outlive the loop; the result holds
    // copies.
    const std::string stripped = withoutRedirection(line);
    std::string_view text = trimmed(stripped);
    // Each pass shortens the text, so IF EXIST A.SYS LH /S MOUSE comes down to MOUSE.
    for (;;) {
        const std::string_view word = commandWord(text);
        if (word.empty()) return command;
        const std::string upper = dos::upperCased(word);
        if (upper == "REM") return command;
        if (upper == "LH" || upper == "LOADHIGH") {
            text = afterLoadHigh(afterWord(text, word));
            continue;
        }
        if (upper == "IF") {
            text = afterCondition(afterWord(text, word));
            continue;
        }
        command.kind = BatchCommand::Kind::command;
        command.word = word;
        command.arguments = afterWord(text, word);
        return command;
    }
}

}  // namespace kalventor::check
