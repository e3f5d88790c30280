/*
 * Turns a typed DOS name into a drive, a list of directories and a leaf, and compares and matches
 * names as plain text. parseDosName cuts off the drive, splits the rest at the separators, then
 * applies . and .. and checks what is left; sameDosPath parses both names that way and compares
 * the results part by part. Case is folded for a-z only, so code page 437 letters above 127 must
 * agree byte for byte. Refusals are thrown as DosError, which the noexcept sameDosPath has to
 * catch.
 */
#include "platform/dos/dos_name.h"

#include <algorithm>

#include "platform/dos_error.h"

namespace kalventor::dos {

namespace {

// The colon can stand here because a drive's colon is cut off before components are checked. The
// separators need no entry: the name has already been split at them.
constexpr std::string_view refusedCharacters = "\"*+,:;<=>?[]|";

bool isSeparator(char ch) noexcept { return ch == '\\' || ch == '/'; }

bool isLetter(char ch) noexcept { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }

char upper(char ch) noexcept { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; }

[[noreturn]] void badName() { throw DosError(ErrorCode::badFileName); }

void checkComponent(std::string_view component, bool wildcardsAllowed) {
    if (component.empty()) badName();
    for (const char ch : component) {
        // Plain char may be signed; without the cast, bytes from 128 up would be negative and
        // refused as control characters.
        if (static_cast<unsigned char>(ch) < 32) badName();
        if (wildcardsAllowed && (ch == '*' || ch == '?')) continue;
        if (refusedCharacters.find(ch) != std::string_view::npos) badName();
    }
}

// Splits a name at its last dot; a dot in front (".profile") is part of the base.
std::pair<std::string_view, std::string_view> splitExtension(std::string_view name) noexcept {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {name, {}};
    // A trailing dot gives an empty extension, so "README." splits just as "README" does.
    return {name.substr(0, dot), name.substr(dot + 1)};
}

bool matchesPart(std::string_view pattern, std::string_view name) noexcept {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char want = pattern[i];
        if (want == '*') return true;
        if (i >= name.size()) return pattern.find_first_not_of("?*", i) == std::string_view::npos;
        if (want != '?' && upper(want) != upper(name[i])) return false;
    }
    return name.size() <= pattern.size();
}

}  // namespace

DosPath parseDosName(std::string_view name, NameKind kind) {
    if (name.empty()) throw DosError(ErrorCode::badFileNameOrNumber);
    DosPath path;
    if (name.size() >= 2 && name[1] == ':') {
        if (!isLetter(name[0])) badName();
        path.drive = upper(name[0]);
        name.remove_prefix(2);
    }
    // Components, with an empty first one for a leading separator.
    std::vector<std::string_view> components;
    std::size_t start = 0;
    // The loop runs one step past the last character so that the final component is pushed too:
    // "DOS\" gives "DOS" and "".
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || isSeparator(name[i])) {
            components.push_back(name.substr(start, i - start));
            start = i + 1;
        }
    }
    // Only one leading separator is forgiven: "\\A" still has an empty component after this, which
    // checkComponent refuses. The size test keeps the sole empty component of "D:", so back()
    // below has something to read.
    if (components.size() > 1 && components.front().empty()) components.erase(components.begin());
    bool leafMissing = components.back().empty();
    if (leafMissing) {
        if (kind != NameKind::fileOrDirectory) badName();
        components.pop_back();
    }
    for (std::size_t i = 0; i < components.size(); ++i) {
        const auto component = components[i];
        // After a trailing separator the last component left is a directory: "D:\DOS\" gives the
        // directory DOS and no leaf.
        const bool last = i + 1 == components.size() && !leafMissing;
        if (component == "." || component == "..") {
            if (last && kind != NameKind::fileOrDirectory) badName();
            if (component == ".." && !path.directories.empty()) path.directories.pop_back();
            if (last) leafMissing = true;
            continue;
        }
        checkComponent(component, last && kind == NameKind::pattern);
        if (last)
            path.leaf = std::string(component);
        else
            path.directories.emplace_back(component);
    }
    return path;
}

bool hasWildcards(std::string_view component) noexcept {
    return component.find_first_of("*?") != std::string_view::npos;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

bool sameDosPath(std::string_view a, std::string_view b) noexcept {
    try {
        const DosPath first = parseDosName(a, NameKind::fileOrDirectory);
        const DosPath second = parseDosName(b, NameKind::fileOrDirectory);
        const auto sameComponent = [](const std::string& x, const std::string& y) { return equalsIgnoringCase(x, y); };
        // std::equal with both end iterators also compares the lengths, so "A\B\F" and "A\F"
        // differ without a read past the shorter list.
        return first.drive == second.drive && equalsIgnoringCase(first.leaf, second.leaf) &&
               std::equal(first.directories.begin(), first.directories.end(), second.directories.begin(),
                          second.directories.end(), sameComponent);
    } catch (...) {
        return a == b;
    }
}

std::string upperCased(std::string_view name) {
    std::string out(name);
    for (char& ch : out) ch = upper(ch);
    return out;
}

bool matchesDosPattern(std::string_view pattern, std::string_view name) noexcept {
    const auto [patternBase, patternExtension] = splitExtension(pattern);
    const auto [base, extension] = splitExtension(name);
    // "*.*" also matches "README", because * accepts the empty extension before any character of
    // it is read.
    return matchesPart(patternBase, base) && matchesPart(patternExtension, extension);
}

}  // namespace kalventor::dos
