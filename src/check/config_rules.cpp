/*
 * Judges parsed CONFIG.SYS lines in two ways and merges the results into one sorted list. The
 * rules of a single line come from a keyword table and run once for each line that some
 * configuration runs; the rules about loading order run once per configuration, over its lines in
 * their order. Both write Found entries, which hold an index instead of a line number so that the
 * merge can look up the line's block and the configurations that run it. A finding shared by
 * several configurations is reported once, with names added when not all of those concerned have
 * it.
 */
#include "check/config_rules.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "check/dos_names.h"
#include "platform/dos/dos_name.h"

namespace kalventor::check {

namespace {

using Kind = ConfigLine::Kind;

// Where a finding was made: a line (an index into the file's lines), or the
// file as a whole.
constexpr std::size_t wholeFile = static_cast<std::size_t>(-1);

// The defaulted comparison goes by line, severity and text, which lets a Found be a map key: the
// same finding made in two configurations becomes one entry.
struct Found {
    std::size_t line = wholeFile;
    Severity severity = Severity::note;
    std::string text;
    auto operator<=>(const Found&) const = default;
};

// The whole text must be a decimal number once the blanks around it are gone: " 40 " gives 40,
// while an empty text, "40x" or a value too large for an int gives nothing.
std::optional<int> numberOf(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return number;
}

// Gives at least one field, so callers may read fields[0] without a test: "9,256" gives 9 and 256,
// and an empty value gives one empty field. The fields are views into the value and must not
// outlive it.
std::vector<std::string_view> fieldsOf(std::string_view value) {
    std::vector<std::string_view> fields;
    for (;;) {
        const auto comma = value.find(',');
        fields.push_back(value.substr(0, comma));
        if (comma == std::string_view::npos) return fields;
        value.remove_prefix(comma + 1);
    }
}

// Both ends are included, and a text that is no number is out of range.
bool inRange(std::string_view text, int low, int high) {
    const auto number = numberOf(text);
    return number && *number >= low && *number <= high;
}

// ---- The rules of one line alone ----

struct LineCheck {
    const ConfigLine& line;
    // Zero-based, unlike line.number: this one goes into Found for later look-ups, the other into
    // the message the user reads.
    std::size_t index;
    const DriveLookup& drives;
    std::string fileBase;  // "CONFIG.SYS", for DOS's own message
    std::vector<Found>& found;

    void report(Severity severity, std::string text) const { found.push_back({index, severity, std::move(text)}); }
    void valueError(const std::string& why) const {
        report(Severity::error, "Error in " + fileBase + " line " + std::to_string(line.number) + ": " + why);
    }

    // The file a directive names must be on its drive: on C: when it names
    // no drive, in the root when it names no directory.
    void namedFile(const std::string& name, const std::string& missing) const {
        if (name.empty()) return valueError(line.keyword + "= names no file");
        std::string variable;
        // The value of such a variable is not known here, so the file can be neither found nor
        // called missing; a note says so.
        if (usesOtherVariable(name, &variable)) return report(Severity::note, "not checked: the name uses " + variable);
        const auto full = fullDosName(name, Place{});
        if (!full) return report(Severity::error, missing + name);
        // Asked before fileExists: on a drive that is not set, a missing file proves nothing, so
        // this is a warning and not an error.
        if (!drives.hasDrive((*full)[0]))
            return report(Severity::warning, std::string("not checked: drive ") + (*full)[0] + ": is not set");
        if (!drives.fileExists(*full)) report(Severity::error, missing + *full);
    }
};

using LineRule = std::function<void(const LineCheck&)>;

void loadedFile(const LineCheck& check) { check.namedFile(firstWord(check.line.value), "Bad or missing "); }

void shellFile(const LineCheck& check) {
    check.namedFile(firstWord(check.line.value), "Bad or missing Command Interpreter ");
}

// In "049,850,C:\DOS\COUNTRY.SYS" the first field reads as 49 and passes, and the third is looked
// up as a file. The second is not checked, and with fewer than three fields no file is looked for.
void countryFile(const LineCheck& check) {
    const auto fields = fieldsOf(check.line.value);
    if (!inRange(fields[0], 1, 999)) check.valueError("COUNTRY= needs a country code of 1 to 999");
    if (fields.size() >= 3) check.namedFile(firstWord(std::string(fields[2])), "Bad or missing ");
}

// Builds a rule for one range. The bounds are captured by value because the rule stays in the
// table long after this call. Fields after the first are ignored.
LineRule numberFrom(int low, int high) {
    return [low, high](const LineCheck& check) {
        const auto fields = fieldsOf(check.line.value);
        if (!inRange(fields[0], low, high))
            check.valueError(check.line.keyword + "= must be " + std::to_string(low) + " to " + std::to_string(high) +
                             ", not " + check.line.value);
    };
}

// The second value may be absent: "20" and "20,8" pass, "20,9" and "20,2,1" do not.
void buffers(const LineCheck& check) {
    const auto fields = fieldsOf(check.line.value);
    if (!inRange(fields[0], 1, 99) || fields.size() > 2 || (fields.size() == 2 && !inRange(fields[1], 0, 8)))
        check.valueError(check.line.keyword + "= must be 1 to 99, and its second value 0 to 8, not " + check.line.value);
}

void stacks(const LineCheck& check) {
    const auto fields = fieldsOf(check.line.value);
    // A field that is no number compares unequal to 0, so it cannot pass as "none". "0,0" and
    // "9,256" are accepted; "0,128" fits neither form, and "9" alone lacks its second field.
    const bool none = fields.size() == 2 && numberOf(fields[0]) == 0 && numberOf(fields[1]) == 0;
    const bool some = fields.size() == 2 && inRange(fields[0], 8, 64) && inRange(fields[1], 32, 512);
    if (!none && !some)
        check.valueError(check.line.keyword + "= must be 0,0 or 8 to 64 stacks of 32 to 512 bytes, not " + check.line.value);
}

void lastDrive(const LineCheck& check) {
    const std::string value = dos::upperCased(check.line.value);
    // The value must be the letter alone, so "Z" passes and "Z:" is refused.
    if (value.size() != 1 || value[0] < 'A' || value[0] > 'Z')
        check.valueError(check.line.keyword + "= must be a drive letter, not " + check.line.value);
}

void dosLocation(const LineCheck& check) {
    static const std::set<std::string> words{"HIGH", "LOW", "UMB", "NOUMB"};
    for (const auto field : fieldsOf(check.line.value)) {
        std::string word = dos::upperCased(field);
        // Blanks around the commas are allowed: "HIGH, UMB" gives HIGH and UMB. An empty field, as
        // in "HIGH,", is not in the set and is refused.
        std::erase_if(word, [](char ch) { return ch == ' ' || ch == '\t'; });
        // Returning at the first wrong word keeps it to one error a line, since the message shows
        // the whole value anyway.
        if (words.count(word) == 0)
            return check.valueError("DOS= takes HIGH, LOW, UMB or NOUMB, not " + check.line.value);
    }
}

// Stands for keywords that are known but have no rule; without an entry in the table they would be
// reported as unknown.
void nothingToCheck(const LineCheck&) {}

// The keywords of CONFIG.SYS and what is checked of each; the FreeDOS ones
// only count in FDCONFIG.SYS.
struct KeywordRule {
    std::string_view keyword;
    LineRule rule;
    bool freeDosOnly = false;
};

// Built at the first call and kept, so the reference stays valid. A new keyword needs no more than
// a row here.
const std::vector<KeywordRule>& keywordRules() {
    static const std::vector<KeywordRule> rules{
        {"DEVICE", loadedFile},
        {"DEVICEHIGH", loadedFile},
        {"INSTALL", loadedFile},
        {"INSTALLHIGH", loadedFile},
        {"SHELL", shellFile},
        {"SHELLHIGH", shellFile, true},
        {"COUNTRY", countryFile},
        {"FILES", numberFrom(8, 255)},
        {"FILESHIGH", numberFrom(8, 255), true},
        {"FCBS", numberFrom(1, 255)},
        {"FCBSHIGH", numberFrom(1, 255), true},
        {"BUFFERS", buffers},
        {"BUFFERSHIGH", buffers, true},
        {"STACKS", stacks},
        {"STACKSHIGH", stacks, true},
        {"LASTDRIVE", lastDrive},
        {"LASTDRIVEHIGH", lastDrive, true},
        {"DOS", dosLocation},
        {"BREAK", nothingToCheck},
        {"DRIVPARM", nothingToCheck},
        {"INCLUDE", nothingToCheck},
        {"MENUCOLOR", nothingToCheck},
        {"MENUDEFAULT", nothingToCheck},
        {"MENUITEM", nothingToCheck},
        {"NUMLOCK", nothingToCheck},
        {"SET", nothingToCheck},
        {"SUBMENU", nothingToCheck},
        {"SWITCHES", nothingToCheck},
        {"VERIFY", nothingToCheck},
        {"DOSDATA", nothingToCheck, true},
        {"ECHO", nothingToCheck, true},
        {"EECHO", nothingToCheck, true},
        {"SCREEN", nothingToCheck, true},
        {"VERSION", nothingToCheck, true},
        {"IDLEHALT", nothingToCheck, true},
    };
    return rules;
}

// Looks the keyword up and runs its rule. In a plain CONFIG.SYS a FreeDOS row does not match, so
// SHELLHIGH there ends at the unknown keyword warning. For FDCONFIG.SYS whatever is not recognised
// gives a mere note, because the check does not claim to know every form of that file.
void checkLine(const LineCheck& check, bool freeDos) {
    const ConfigLine& line = check.line;
    if (line.kind == Kind::unreadable) {
        if (freeDos) return check.report(Severity::note, "not checked: a form this check does not read");
        return check.report(Severity::warning, "DOS cannot read this line: it has no keyword");
    }
    if (line.kind != Kind::directive) return;
    const auto& rules = keywordRules();
    const auto rule = std::find_if(rules.begin(), rules.end(), [&](const KeywordRule& r) {
        return r.keyword == line.keyword && (freeDos || !r.freeDosOnly);
    });
    if (rule != rules.end()) return rule->rule(check);
    if (freeDos) return check.report(Severity::note, "not checked: " + line.keyword + " is a form this check does not read");
    check.report(Severity::warning, "unknown keyword " + line.keyword + ": DOS skips this line");
}

// ---- The rules of the order of loading, per configuration ----

// The memory managers whose order matters.
struct MemoryDriver {
    std::string_view name;
    bool xms = false;       // provides XMS
    bool needsXms = false;  // an expanded memory manager that needs XMS first
    // Provides UMBs whatever its switches are.
    bool umbAlways = false;
    bool umbWithSwitch = false;  // provides UMBs when given NOEMS or RAM
};

// The values follow the order of the fields. Names are in upper case and without a directory, as
// memoryDriverOf compares them.
constexpr MemoryDriver memoryDrivers[] = {
    {"HIMEM.SYS", true, false, false, false},
    {"HIMEMX.EXE", true, false, false, false},
    {"EMM386.EXE", false, true, false, true},
    {"JEMM386.EXE", false, true, true, false},
    {"JEMMEX.EXE", true, false, true, false},
    {"UMBPCI.SYS", false, false, true, false},
};

// Matches by file name alone, so C:\DOS\HIMEM.SYS and D:\HIMEM.SYS are the same driver. A driver
// named by any keyword other than DEVICE or DEVICEHIGH does not count. Null means the line loads
// none of those in the table.
const MemoryDriver* memoryDriverOf(const ConfigLine& line) {
    if (line.kind != Kind::directive || (line.keyword != "DEVICE" && line.keyword != "DEVICEHIGH")) return nullptr;
    const std::string name = dos::upperCased(baseName(firstWord(line.value)));
    for (const auto& driver : memoryDrivers)
        if (driver.name == name) return &driver;
    return nullptr;
}

bool givesUmbs(const MemoryDriver& driver, const ConfigLine& line) {
    if (driver.umbAlways) return true;
    if (!driver.umbWithSwitch) return false;
    std::string value = dos::upperCased(line.value);
    // Starts at the first blank and so passes over the driver's own path. For "C:\DOS\EMM386.EXE
    // RAM=D000-DFFF" the first token is RAM=D000-DFFF, which counts. Two blanks in a row give an
    // empty token that matches nothing.
    for (std::size_t at = value.find_first_of(" \t"); at != std::string::npos; at = value.find_first_of(" \t", at + 1)) {
        const std::string_view word = std::string_view(value).substr(at + 1);
        const std::string_view token = word.substr(0, word.find_first_of(" \t"));
        if (token == "NOEMS" || token == "RAM" || token.starts_with("RAM=")) return true;
    }
    return false;
}

// The word must be given in upper case, as the field is converted before the comparison.
bool dosSays(const ConfigLine& line, std::string_view word) {
    if (line.kind != Kind::directive || line.keyword != "DOS") return false;
    for (const auto field : fieldsOf(line.value)) {
        std::string text = dos::upperCased(field);
        std::erase_if(text, [](char ch) { return ch == ' ' || ch == '\t'; });
        if (text == word) return true;
    }
    return false;
}

bool loadsHigh(const ConfigLine& line) {
    return line.kind == Kind::directive && (line.keyword == "DEVICEHIGH" || line.keyword == "INSTALLHIGH");
}

// Goes over the configuration twice. The first pass gathers what holds for the whole of it,
// because DOS=UMB and DOS=HIGH count wherever they stand; the second follows the loading order.
// With DEVICEHIGH=ANSI.SYS before DEVICE=EMM386.EXE NOEMS, the first pass sees a provider, yet the
// DEVICEHIGH line is still reported, since nothing was provided when it was reached.
void checkConfiguration(const std::vector<ConfigLine>& lines, const Configuration& configuration,
                        const DriveLookup& drives, std::vector<Found>& found) {
    bool anyXms = false;
    bool anyUmbProvider = false;
    bool dosUmb = false;
    for (const std::size_t i : configuration.lines) {
        if (const MemoryDriver* driver = memoryDriverOf(lines[i])) {
            anyXms = anyXms || driver->xms;
            anyUmbProvider = anyUmbProvider || givesUmbs(*driver, lines[i]);
        }
        dosUmb = dosUmb || dosSays(lines[i], "UMB");
    }
    // The first driver of each sort met so far, kept as an index so that a later duplicate can
    // name its line.
    std::optional<std::size_t> xmsAt;
    std::optional<std::size_t> emsAt;
    bool umbProvided = false;
    bool shell = false;
    for (const std::size_t i : configuration.lines) {
        const ConfigLine& line = lines[i];
        if (line.kind != Kind::directive) continue;
        if (line.keyword == "SHELL" || line.keyword == "SHELLHIGH") shell = true;
        if (const MemoryDriver* driver = memoryDriverOf(line)) {
            const std::string name(driver->name);
            if (driver->needsXms && !xmsAt)
                found.push_back({i, Severity::error, name + " needs HIMEM.SYS loaded before it"});
            if (driver->needsXms && emsAt)
                found.push_back({i, Severity::warning,
                                 name + " is loaded twice (also at line " + std::to_string(lines[*emsAt].number) + ")"});
            if (driver->xms && xmsAt)
                found.push_back({i, Severity::warning,
                                 "a second XMS driver (the first is at line " + std::to_string(lines[*xmsAt].number) + ")"});
            // Recorded after the tests above, or a driver would count as its own predecessor and
            // be reported as a duplicate of itself. The first one is kept, so a third copy also
            // points to it.
            if (driver->needsXms && !emsAt) emsAt = i;
            if (driver->xms && !xmsAt) xmsAt = i;
        }
        if (loadsHigh(line)) {
            // One reason is given at a time: a missing provider comes first, as DOS=UMB alone
            // would not help.
            if (!umbProvided)
                found.push_back({i, Severity::warning, "loads low: no upper memory provider is loaded before it"});
            else if (!dosUmb)
                found.push_back({i, Severity::warning, "loads low: there is no DOS=UMB"});
        }
        if (dosSays(line, "UMB") && !anyUmbProvider)
            found.push_back({i, Severity::warning,
                             "DOS=UMB, but no upper memory provider is loaded (EMM386.EXE NOEMS or RAM, UMBPCI.SYS)"});
        if (dosSays(line, "HIGH") && !anyXms)
            found.push_back({i, Severity::warning, "DOS=HIGH, but no XMS driver is loaded: DOS loads low"});
        // Has to come last: a provider that is itself loaded with DEVICEHIGH has no upper memory
        // before it and must not satisfy its own test.
        if (const MemoryDriver* driver = memoryDriverOf(line)) umbProvided = umbProvided || givesUmbs(*driver, line);
    }
    // With no SHELL line the command interpreter is expected in the root of C:. No line is at
    // fault, so the finding goes to the whole file.
    if (!shell && !drives.fileExists("C:\\COMMAND.COM"))
        found.push_back({wholeFile, Severity::error, "Bad or missing Command Interpreter C:\\COMMAND.COM"});
}

// The names come in the order of the configurations, as the set is sorted by index: {0, 2} gives
// the first and third, joined by a comma.
std::string namesOf(const std::vector<Configuration>& configurations, const std::set<std::size_t>& which) {
    std::string names;
    for (const std::size_t c : which) names += (names.empty() ? "" : ", ") + configurations[c].name;
    return names;
}

}  // namespace

std::vector<Finding> checkConfigLines(const std::vector<ConfigLine>& lines, const ConfigStructure& structure,
                                      const DriveLookup& drives, const std::string& file, bool freeDos) {
    const auto& configurations = structure.configurations;
    // The configurations turned round: for each line, the ones that run it. An empty set means
    // that no boot reaches the line.
    std::vector<std::set<std::size_t>> runBy(lines.size());
    for (std::size_t c = 0; c < configurations.size(); ++c)
        for (const std::size_t i : configurations[c].lines) runBy[i].insert(c);

    std::vector<Found> lineFound;
    const std::string fileBase(baseName(file));
    // A line shared by several configurations is checked once here, since its own rules do not
    // depend on what else is loaded; a line that none runs is skipped.
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (!runBy[i].empty()) checkLine(LineCheck{lines[i], i, drives, fileBase, lineFound}, freeDos);

    // What each configuration finds, and which configurations find it.
    std::map<Found, std::set<std::size_t>> byConfiguration;
    for (std::size_t c = 0; c < configurations.size(); ++c) {
        std::vector<Found> found;
        checkConfiguration(lines, configurations[c], drives, found);
        // Equal findings fall on the same key, and the set gathers the configurations that made
        // them.
        for (auto& one : found) byConfiguration[std::move(one)].insert(c);
    }

    std::vector<Finding> findings;
    const auto add = [&](const Found& found, const std::string& configurationsNamed) {
        Finding finding{file, found.line == wholeFile ? 0 : lines[found.line].number, found.severity, found.text};
        // Block headers get no prefix, nor do lines outside a block. A line inside one reads like
        // "[GAMES] Bad or missing ...".
        if (found.line != wholeFile && lines[found.line].kind != Kind::blockHeader &&
            !structure.blockOfLine[found.line].empty())
            finding.text = "[" + structure.blockOfLine[found.line] + "] " + finding.text;
        if (!configurationsNamed.empty()) finding.text += " (in " + configurationsNamed + ")";
        findings.push_back(std::move(finding));
    };
    for (const auto& found : lineFound) add(found, "");
    // These findings carry line numbers from 1, so one is taken off to get the index; a line of 0
    // turns into wholeFile.
    for (const auto& finding : structure.findings) add({static_cast<std::size_t>(finding.line - 1), finding.severity, finding.text}, "");
    std::set<std::size_t> all;
    for (std::size_t c = 0; c < configurations.size(); ++c) all.insert(c);
    for (const auto& [found, which] : byConfiguration) {
        // Every configuration could have a finding about the whole file, but one about a line
        // concerns just those that run it. If GAMES and WORK both run a line and GAMES alone finds
        // fault, the text ends in "(in GAMES)"; if both do, no names are added.
        const auto& runs = found.line == wholeFile ? all : runBy[found.line];
        // Named when only some of the configurations that run the line find it,
        // or when the line is the file's and not every boot finds it.
        const bool some = which != runs && configurations.size() > 1;
        const bool blockOwn = found.line != wholeFile && !structure.blockOfLine[found.line].empty() &&
                              structure.blockOfLine[found.line] != "COMMON" && runs.size() == 1;
        add(found, some && !blockOwn ? namesOf(configurations, which) : "");
    }
    // The findings were added in three groups, by source and not by place in the file.
    sortFindings(findings);
    return findings;
}

}  // namespace kalventor::check
