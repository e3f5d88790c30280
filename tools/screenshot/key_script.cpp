/*
 * Turns the text of a key script into a list of steps for a player to carry out; nothing is
 * pressed or drawn here. The parser cuts each line into words that are views into the line's
 * buffer, picks the kind of step by the first word, and converts names and text to code page 437
 * before storing them. The first bad line ends the whole parse with an exception that carries its
 * number, so a caller gets either all the steps or none.
 */
#include "key_script.h"

#include <charconv>
#include <optional>
#include <sstream>
#include <string_view>

#include "platform/dos/cp437_names.h"
#include "platform/keys.h"

namespace kalventor::screenshot {

namespace {

struct NamedKey {
    std::string_view name;
    // A reference, so the string it names must live as long as the table.
    const std::string& key;
};

const std::string space = " ";

const NamedKey namedKeys[] = {
    {"Enter", keys::enter},   {"Esc", keys::escape},   {"Backspace", keys::backspace}, {"Tab", keys::tab},
    {"Space", space},         {"Ctrl-D", keys::ctrlD}, {"Up", keys::up},               {"Down", keys::down},
    {"Left", keys::left},     {"Right", keys::right},  {"Home", keys::home},           {"End", keys::end},
    {"PgUp", keys::pageUp},   {"PgDn", keys::pageDown}, {"Ins", keys::insert},         {"Del", keys::del},
};

// Being noreturn matters: toCp437 dereferences its optional right after the check, and keyNamed
// ends without a return.
[[noreturn]] void fail(int line, const std::string& why) {
    throw ScriptError("line " + std::to_string(line) + ": " + why);
}

// The script's UTF-8 text as code page 437 characters.
std::string toCp437(std::string_view text, int line) {
    const auto converted = dos::nameFromHost(text);
    if (!converted) fail(line, "text that is not UTF-8 or has a character outside code page 437's 32-255");
    return *converted;
}

// "F1" to "F12": the function keys alone.
std::optional<std::string> functionKeyNamed(std::string_view name) {
    if (name.size() < 2 || name.front() != 'F') return std::nullopt;
    int number = 0;
    const auto [end, error] = std::from_chars(name.data() + 1, name.data() + name.size(), number);
    // The whole name must be used up, so "F1x" is no function key; the range check also keeps the
    // index below within the table.
    if (error != std::errc{} || end != name.data() + name.size() || number < 1 ||
        number > static_cast<int>(keys::scan::function.size()))
        return std::nullopt;
    return keys::extended(keys::scan::function[number - 1]);
}

// Names match with their case, and are tried before single characters. A lone "F" is too short for
// a function key and so is the letter itself.
std::string keyNamed(std::string_view name, int line) {
    for (const NamedKey& named : namedKeys)
        if (named.name == name) return named.key;
    if (auto key = functionKeyNamed(name)) return *key;
    const std::string character = toCp437(name, line);
    // Counted after conversion: an accented letter is several bytes in UTF-8 but one here.
    if (character.size() == 1) return character;
    fail(line, "no key is named \"" + std::string(name) + "\"");
}

int number(std::string_view word, int line) {
    int value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // A missing word arrives empty and fails here too, as do "8x" and a value too large for int.
    if (error != std::errc{} || end != word.data() + word.size()) fail(line, "\"" + std::string(word) + "\" is not a number");
    return value;
}

// The first word of `rest`, which then holds what follows it and one blank.
std::string_view takeWord(std::string_view& rest) {
    const std::size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) return rest = {};
    const std::size_t end = std::min(rest.find(' ', start), rest.size());
    const std::string_view word = rest.substr(start, end - start);
    // Only one blank goes, so further blanks stay as text: "type  a" leaves " a" to be typed.
    rest.remove_prefix(std::min(end + 1, rest.size()));
    return word;
}

}  // namespace

std::vector<ScriptStep> parseKeyScript(const std::string& text) {
    std::vector<ScriptStep> steps;
    std::istringstream lines(text);
    std::string lineText;
    for (int line = 1; std::getline(lines, lineText); ++line) {
        // With CRLF line ends the carriage return would otherwise become part of the last word or
        // of the typed text.
        if (!lineText.empty() && lineText.back() == '\r') lineText.pop_back();
        std::string_view rest = lineText;
        const std::string_view command = takeWord(rest);
        // Only a '#' that begins the first word makes a comment; "key #" presses that key. Skipped
        // lines still count in the line number.
        if (command.empty() || command.front() == '#') continue;
        if (command == "key") {
            std::string_view name = takeWord(rest);
            if (name.empty()) fail(line, "key names no key");
            for (; !name.empty(); name = takeWord(rest)) steps.emplace_back(PressKey{keyNamed(name, line)});
        } else if (command == "type") {
            for (const char ch : toCp437(rest, line)) steps.emplace_back(PressKey{std::string(1, ch)});
        } else if (command == "wait") {
            const int seconds = number(takeWord(rest), line);
            if (seconds <= 0) fail(line, "wait needs a number of seconds above 0");
            steps.emplace_back(PassTime{std::chrono::seconds(seconds)});
        } else if (command == "expect") {
            const int row = number(takeWord(rest), line);
            const int column = number(takeWord(rest), line);
            const std::string expected = toCp437(rest, line);
            // Columns count from 1 and each converted character fills one cell: 8 characters at
            // column 73 give 72 + 8 = 80 and fit, at column 74 they do not.
            if (row < 1 || row > 25 || column < 1 || column > 80 || expected.empty() ||
                column - 1 + static_cast<int>(expected.size()) > 80)
                fail(line, "expect needs a row 1-25, a column 1-80 and text that fits on the row");
            steps.emplace_back(ExpectText{row, column, expected});
        } else if (command == "shot") {
            const std::string_view file = takeWord(rest);
            if (file.empty() || file.find('/') != std::string_view::npos)
                fail(line, "shot needs a file name (no directory: pictures go to the output directory)");
            steps.emplace_back(TakeShot{std::string(file)});
        } else {
            fail(line, "unknown step \"" + std::string(command) + "\"");
        }
    }
    return steps;
}

}  // namespace kalventor::screenshot
