/*
 * Checks a batch file without running it, carrying the PATH and current directory from line to
 * line. One pass collects the labels, then a second takes the lines in file order: GOTOs are not
 * followed, and a command after IF counts as run whatever its condition. Some internal commands
 * change that state or have their label or target checked; words that are not internal commands
 * are searched for as programs. Findings and final state leave together in one BatchResult.
 */
#include "check/batch_rules.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <string_view>

#include "check/batch_lines.h"
#include "platform/dos/dos_name.h"

namespace kalventor::check {

namespace {

// The commands COMMAND.COM runs itself, found on no drive.
constexpr std::string_view internalCommands[] = {
    "BREAK", "CALL",  "CD",     "CHCP",   "CHDIR", "CLS",   "COPY",  "CTTY", "DATE",   "DEL",
    "DIR",   "ECHO",  "ERASE",  "EXIT",   "FOR",   "GOTO",  "IF",    "LH",   "LOADHIGH", "LOCK",
    "MD",    "MKDIR", "PATH",   "PAUSE",  "PROMPT", "RD",   "REM",   "REN",  "RENAME", "RMDIR",
    "SET",   "SHIFT", "TIME",   "TRUENAME", "TYPE", "UNLOCK", "VER", "VERIFY", "VOL",
};

// The extensions DOS tries, in order, for a name without one.
constexpr std::string_view programExtensions[] = {".COM", ".EXE", ".BAT"};

// DOS tells labels apart by this many characters, so CONFIGURE1 and CONFIGURE2 both become
// CONFIGUR.
constexpr std::size_t labelLength = 8;

// An internal command, also when written without a blank before what
// follows: "ECHO.", "CD\DOS", "CD..".
std::optional<std::string_view> internalCommandOf(std::string_view word) {
    const std::string upper = dos::upperCased(word);
    for (const auto name : internalCommands) {
        if (upper == name) return name;
        // The word is longer than the name here, equality being ruled out above, so the index is
        // in range. CDPLAY is not taken for CD, as P is not one of these separators.
        if (upper.starts_with(name) && std::string_view(".\\:[(+\"").find(upper[name.size()]) != std::string_view::npos)
            return name;
    }
    return std::nullopt;
}

bool isDriveChange(std::string_view word) {
    return word.size() == 2 && word[1] == ':' && std::isalpha(static_cast<unsigned char>(word[0])) != 0;
}

std::string labelKey(std::string_view label) { return dos::upperCased(label.substr(0, std::min(label.size(), labelLength))); }

std::vector<std::string_view> pathEntries(std::string_view path) {
    std::vector<std::string_view> entries;
    while (!path.empty()) {
        const auto semicolon = path.find(';');
        const std::string_view entry = path.substr(0, semicolon);
        if (!entry.empty()) entries.push_back(entry);
        if (semicolon == std::string_view::npos) break;
        path.remove_prefix(semicolon + 1);
    }
    return entries;
}

// %PATH% replaced by the PATH in force.
std::string expandedPath(std::string_view text, const std::string& path) {
    // The inserted PATH is not scanned again, so the loop ends even if it holds %PATH% itself.
    // With C:\DOS in force, %path%;C:\UTIL becomes C:\DOS;C:\UTIL.
    std::string result;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '%' && dos::upperCased(text.substr(i, 6)) == "%PATH%") {
            result += path;
            i += 6;
        } else {
            result += text[i++];
        }
    }
    return result;
}

// Without `found`, the other two tell why: both empty means no full name could be made of the
// word.
struct Search {
    std::optional<std::string> found;
    std::vector<std::string> lookedIn;
    std::optional<char> driveNotSet;
};

class BatchCheck {
public:
    // The lines, file name and context are held by reference and must outlive the check. `start`
    // becomes result_.end, the state in force that later lines read and change.
    BatchCheck(const FileLines& lines, const std::string& file, BatchState start, const BatchContext& context)
        : lines_(lines), file_(file), context_(context) {
        result_.end = std::move(start);
    }

    BatchResult run() {
        if (lines_.lfOnly && !lines_.lines.empty())
            report(1, Severity::warning, "the lines end in LF alone; COMMAND.COM needs CR LF");
        // Labels come first, since a GOTO may jump to one further down.
        collectLabels();
        for (std::size_t i = 0; i < lines_.lines.size(); ++i) checkLine(static_cast<int>(i + 1), parseBatchLine(lines_.lines[i]));
        sortFindings(result_.findings);
        // Moves the result out, so run() works once per object.
        return std::move(result_);
    }

private:
    void report(int line, Severity severity, std::string text) {
        result_.findings.push_back({file_, line, severity, std::move(text)});
    }

    void collectLabels() {
        for (std::size_t i = 0; i < lines_.lines.size(); ++i) {
            const BatchCommand command = parseBatchLine(lines_.lines[i]);
            if (command.kind != BatchCommand::Kind::label) continue;
            const int line = static_cast<int>(i + 1);
            // emplace leaves an existing entry alone, so the map keeps the first line for each
            // key, the one a GOTO reaches.
            const auto [same, first] = labels_.emplace(labelKey(command.label), line);
            if (!first) {
                report(line, Severity::warning,
                       "label " + command.label + " is the same as the one at line " + std::to_string(same->second) +
                           " in its first 8 characters: a GOTO never reaches this one");
            }
        }
    }

    bool hasLabel(std::string_view label) const { return labels_.count(labelKey(label)) != 0; }

    // Where DOS looks for a program: with a path, there; without, the current
    // directory and then each directory of the PATH; .COM, .EXE and .BAT
    // where no extension is given.
    Search search(std::string_view word) const {
        Search search;
        const BatchState& state = result_.end;
        std::vector<std::string> candidates;
        const bool withPath = word.find_first_of("\\:/") != std::string_view::npos;
        std::vector<std::string> directories;
        std::string leaf(word);
        if (withPath) {
            const auto full = fullDosName(word, state.place);
            if (!full) return search;
            leaf = baseName(*full);
            directories.push_back(full->substr(0, full->size() - leaf.size()));
        } else {
            directories.push_back(state.place.directory);
            for (const auto entry : pathEntries(state.path))
                if (const auto directory = fullDirectoryName(entry, state.place)) directories.push_back(*directory);
        }
        const std::string upperLeaf = dos::upperCased(leaf);
        for (const auto& directory : directories) {
            // A drive that is not set does not end the search: later directories may still hold
            // the program.
            if (!context_.drives.hasDrive(directory[0])) {
                search.driveNotSet = directory[0];
                continue;
            }
            search.lookedIn.push_back(directory);
            if (hasExtension(upperLeaf)) {
                if (context_.drives.fileExists(directory + upperLeaf)) search.found = directory + upperLeaf;
            } else {
                // All extensions are tried in one directory before the next, so EDIT.BAT in the
                // current directory wins over EDIT.COM on the PATH.
                for (const auto extension : programExtensions) {
                    const std::string name = directory + upperLeaf + std::string(extension);
                    if (context_.drives.fileExists(name)) {
                        search.found = name;
                        break;
                    }
                }
            }
            if (search.found) return search;
        }
        return search;
    }

    // The program is found, or a finding says where it was looked for.
    std::optional<std::string> program(int line, std::string_view word) {
        const Search found = search(word);
        if (found.found) return found.found;
        // The drive is blamed only if no directory could be searched, and then as a warning, for
        // the program may be there.
        if (found.lookedIn.empty() && found.driveNotSet)
            report(line, Severity::warning, std::string("not checked: drive ") + *found.driveNotSet + ": is not set");
        else if (found.lookedIn.empty())
            report(line, Severity::error, "Bad command or file name: " + std::string(word));
        else {
            std::string where;
            for (const auto& directory : found.lookedIn) where += (where.empty() ? "" : ", ") + directory;
            report(line, Severity::error, "Bad command or file name: " + std::string(word) + " (looked for in " + where + ")");
        }
        return std::nullopt;
    }

    // True tells the caller to stop: the note has been added and the text has no known value.
    bool notCheckable(int line, std::string_view text) {
        std::string variable;
        if (!usesOtherVariable(text, &variable)) return false;
        report(line, Severity::note, "not checked: the line uses " + variable);
        return true;
    }

    // Takes effect for the lines after this one. The variable check sees the text before %PATH% is
    // replaced; the length is measured afterwards, and a PATH that is too long is reported but not
    // cut.
    void setPath(int line, std::string_view value) {
        std::string variable;
        if (usesOtherVariable(value, &variable))
            report(line, Severity::note, "not checked: the PATH uses " + variable + "; its other directories are searched");
        std::string path = expandedPath(value, result_.end.path);
        if (path == ";") path.clear();
        if (path.size() > longestPath)
            report(line, Severity::warning,
                   "the PATH is " + std::to_string(path.size()) + " characters long; DOS keeps only 127");
        // Entries holding another variable are not searched.
        std::string kept;
        // A semicolon goes only between kept entries: C:\DOS;%TOOLS%;C:\UTIL becomes
        // C:\DOS;C:\UTIL.
        for (const auto entry : pathEntries(path))
            if (!usesOtherVariable(entry)) kept += (kept.empty() ? "" : ";") + std::string(entry);
        result_.end.path = kept;
    }

    void gotoLabel(int line, std::string_view arguments) {
        std::string_view label = commandWord(arguments);
        if (label.starts_with(':')) label.remove_prefix(1);
        if (label.empty()) return;
        // %CONFIG% holds the configuration chosen at boot, so each of them needs its own label;
        // one warning is given per missing label.
        if (dos::upperCased(label) == "%CONFIG%") {
            for (const auto& configuration : context_.configurations)
                if (!hasLabel(configuration))
                    report(line, Severity::warning, "GOTO %CONFIG%: no label :" + configuration + " for configuration [" +
                                                        configuration + "]");
            return;
        }
        if (notCheckable(line, label)) return;
        if (!hasLabel(label)) report(line, Severity::error, "Label not found: " + std::string(label));
    }

    void call(int line, std::string_view arguments) {
        const std::string_view target = commandWord(arguments);
        if (target.empty() || notCheckable(line, target)) return;
        const auto found = program(line, target);
        if (found && found->ends_with(".BAT")) result_.calls.emplace_back(*found, result_.end);
    }

    void changeDirectory(std::string_view arguments) {
        const std::string_view target = commandWord(arguments);
        // CD without a directory just shows the current one. A variable leaves the place
        // unchanged, without a note.
        if (target.empty() || usesOtherVariable(target)) return;
        const auto directory = fullDirectoryName(target, result_.end.place);
        // Only the current drive's directory is the one programs are found in.
        if (directory && (*directory)[0] == result_.end.place.drive()) result_.end.place.directory = *directory;
    }

    void checkLine(int line, const BatchCommand& command) {
        if (command.kind != BatchCommand::Kind::command) return;
        // Without this test D: would be searched for as a program. The new drive starts at its
        // root, as no directory is remembered for it.
        if (isDriveChange(command.word)) {
            result_.end.place.directory = std::string(1, static_cast<char>(std::toupper(command.word[0]))) + ":\\";
            return;
        }
        if (const auto internal = internalCommandOf(command.word)) {
            // "CD\DOS": what follows the name is its argument.
            const std::string rest = command.word.substr(internal->size()) + " " + command.arguments;
            const std::string_view arguments(rest);
            // With blanks alone the find gives npos, which substr would throw on; the min turns it
            // into an empty view.
            const std::string_view trimmedArguments = arguments.substr(std::min(arguments.find_first_not_of(" \t"), arguments.size()));
            if (*internal == "GOTO") gotoLabel(line, trimmedArguments);
            if (*internal == "CALL") call(line, trimmedArguments);
            if (*internal == "CD" || *internal == "CHDIR") changeDirectory(trimmedArguments);
            // PATH alone only displays the PATH, so it is left as it is.
            if (*internal == "PATH" && !trimmedArguments.empty()) {
                std::string_view value = trimmedArguments;
                // commandWord stops at the equals sign, so PATH=C:\DOS arrives here as =C:\DOS.
                if (value.starts_with('=')) value.remove_prefix(1);
                setPath(line, value);
            }
            // SET is followed for PATH only; SET PATH= with nothing after it empties the PATH.
            if (*internal == "SET" && dos::upperCased(trimmedArguments.substr(0, 5)) == "PATH=")
                setPath(line, trimmedArguments.substr(5));
            return;
        }
        // A name built from a variable cannot be looked up, so it gets a note instead of an error.
        if (notCheckable(line, command.word)) return;
        program(line, command.word);
    }

    const FileLines& lines_;
    const std::string& file_;
    const BatchContext& context_;
    std::map<std::string, int> labels_;  // the first 8 characters, upper case -> the first line with them
    BatchResult result_;
};

}  // namespace

BatchResult checkBatchLines(const FileLines& lines, const std::string& file, BatchState start,
                            const BatchContext& context) {
    return BatchCheck(lines, file, std::move(start), context).run();
}

}  // namespace kalventor::check
