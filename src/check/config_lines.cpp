/*
 * Turns each line of a CONFIG.SYS into a ConfigLine by peeling it from the left: comment or block
 * header, FreeDOS prefixes, keyword, a ?, then the separator, with what is left as the value. No
 * line is rejected: one without a keyword is kept as unreadable, so the result has an entry for
 * every input line and the rules decide what to report.
 */
#include "check/config_lines.h"

#include <cctype>
#include <string_view>

#include "check/line_text.h"
#include "platform/dos/dos_name.h"

namespace kalventor::check {

namespace {

bool isKeywordCharacter(char ch) noexcept { return std::isalnum(static_cast<unsigned char>(ch)) != 0 || ch == '_'; }

// DEVICEHIGH's own switches before the name: /L:1,2 /S (the DOS 6 syntax)
// and SIZE=hh (the DOS 5 one).
std::string_view withoutLoadHighSwitches(std::string_view rest) {
    // Every branch that loops removes at least one character, so this ends. From "/L:1,2 /S
    // =C:\ANSI.SYS" it drops /L:1,2, then /S, then the =, and returns C:\ANSI.SYS.
    for (;;) {
        rest = trimmed(rest);
        if (rest.starts_with('/')) {
            const auto end = rest.find_first_of(" \t=");
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
            continue;
        }
        if (rest.starts_with('=')) {
            rest.remove_prefix(1);
            continue;
        }
        if (dos::upperCased(rest.substr(0, 5)) == "SIZE=") {
            rest.remove_prefix(5);
            const auto end = rest.find_first_of(" \t");
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
            continue;
        }
        return rest;
    }
}

ConfigLine parseLine(std::string_view text, bool freeDos) {
    ConfigLine line;
    text = trimmed(text);
    if (text.empty() || text.starts_with(';')) return line;
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        line.kind = ConfigLine::Kind::blockHeader;
        // Without a closing bracket the name runs to the end of the line.
        line.block = dos::upperCased(trimmed(text.substr(1, close == std::string_view::npos ? text.size() - 1 : close - 1)));
        return line;
    }
    if (freeDos) {
        if (text.starts_with('!')) text.remove_prefix(1);
        std::size_t digits = 0;
        while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])) != 0) ++digits;
        // Digits are menu choices if a ? follows them: 12?DEVICE=X gives 12 and leaves DEVICE=X.
        // Otherwise they stay and are read as part of the keyword.
        if (digits > 0 && digits < text.size() && text[digits] == '?') {
            line.menuChoices = text.substr(0, digits);
            text.remove_prefix(digits + 1);
        }
        text = trimmed(text);
    }
    std::size_t end = 0;
    while (end < text.size() && isKeywordCharacter(text[end])) ++end;
    line.keyword = dos::upperCased(text.substr(0, end));
    std::string_view rest = text.substr(end);
    if (line.keyword.empty()) {
        line.kind = ConfigLine::Kind::unreadable;
        line.value = text;
        return line;
    }
    if (line.keyword == "REM") return line;
    if (freeDos && line.keyword == "MENU" && !rest.starts_with('=')) {
        line.kind = ConfigLine::Kind::menuText;
        line.value = trimmed(rest);
        return line;
    }
    line.kind = ConfigLine::Kind::directive;
    // Tested before the rest is trimmed, so the ? has to touch the keyword.
    if (rest.starts_with('?')) {
        line.query = true;
        rest.remove_prefix(1);
    }
    if (line.keyword == "DEVICEHIGH") {
        rest = withoutLoadHighSwitches(rest);
    } else {
        rest = trimmed(rest);
        // The = is optional: FILES=40 and FILES 40 both give 40.
        if (rest.starts_with('=')) rest.remove_prefix(1);
    }
    line.value = trimmed(rest);
    return line;
}

}  // namespace

std::vector<ConfigLine> parseConfigLines(const std::vector<std::string>& lines, bool freeDos) {
    std::vector<ConfigLine> parsed;
    parsed.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        parsed.push_back(parseLine(lines[i], freeDos));
        // Keeps number equal to index plus one, which checkConfigLines uses to get from a line
        // number back to an index.
        parsed.back().number = static_cast<int>(i + 1);
    }
    return parsed;
}

std::string firstWord(const std::string& value) {
    const auto end = value.find_first_of(" \t");
    return value.substr(0, end);
}

}  // namespace kalventor::check
