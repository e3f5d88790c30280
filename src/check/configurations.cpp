/*
 * Turns the parsed lines of a start-up file into the boots it can lead to, each a list of indexes
 * of the lines it runs, and reports mistakes in its blocks and menus. The constructor cuts the
 * lines into blocks first, since the later steps look blocks up by name. build() then takes one of
 * three ways: numbered choices, else a [MENU] block, else a single boot. It ends with the checks
 * of names and time-outs. Findings, configurations and block names gather in one result that is
 * handed out at the end.
 */
#include "check/configurations.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <optional>
#include <set>

#include "check/line_text.h"
#include "platform/dos/dos_name.h"

namespace kalventor::check {

namespace {

using Kind = ConfigLine::Kind;

constexpr std::size_t menuItemLimit = 9;
constexpr int longestMenuTimeout = 90;
// Each configuration is checked over the whole file: a menu of submenus
// beyond any real one is checked this far.
constexpr std::size_t mostConfigurations = 81;
// INCLUDEs nested deeper than this, or a configuration grown past this many
// lines run (blocks that include each other many times over), are not
// followed further.
constexpr std::size_t deepestInclude = 16;
constexpr std::size_t mostLinesRun = 100'000;

std::string trimmedText(std::string_view text) { return std::string(trimmed(text)); }

struct Block {
    std::string name;
    std::size_t header = 0;
    std::size_t end = 0;  // one past its last line
};

bool isMenuKeyword(const std::string& keyword) {
    return keyword == "MENUITEM" || keyword == "SUBMENU" || keyword == "MENUDEFAULT";
}

class Structure {
public:
    explicit Structure(const std::vector<ConfigLine>& lines) : lines_(lines) {
        result_.blockOfLine.resize(lines.size());
        std::string current;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].kind == Kind::blockHeader) {
                // A header closes the block before it; the last block keeps the provisional end
                // given below, the end of the file. With headers at indexes 2 and 5 of 9 lines,
                // the blocks are 2 to 5 and 5 to 9, ends excluded.
                if (!blocks_.empty()) blocks_.back().end = i;
                current = lines[i].block;
                if (const Block* first = find(current); first != nullptr)
                    report(i, Severity::warning,
                           "block [" + current + "] is also at line " + std::to_string(lines[first->header].number) +
                               "; DOS runs that one");
                // emplace leaves an existing entry alone, so a repeated name keeps pointing at its
                // first block.
                firstOfName_.emplace(current, blocks_.size());
                blocks_.push_back({current, i, lines.size()});
            }
            result_.blockOfLine[i] = current;
        }
        // Without a header the whole file counts as lines before the first block, so linesRun
        // takes them all.
        firstHeader_ = blocks_.empty() ? lines.size() : blocks_.front().header;
    }

    ConfigStructure build() {
        std::set<char> choices;
        for (const auto& line : lines_) {
            choices.insert(line.menuChoices.begin(), line.menuChoices.end());
            if (line.kind == Kind::menuText && !line.value.empty() && std::isdigit(static_cast<unsigned char>(line.value[0])))
                choices.insert(line.value[0]);
        }
        if (!choices.empty()) {
            menuByNumbers(choices);
        } else if (find("MENU") != nullptr) {
            menuOfBlocks();
        } else {
            result_.configurations.push_back({"", linesRun("")});
        }
        checkReferences();
        // Moves the result out of the member, so build is good for one call on an object.
        return std::move(result_);
    }

private:
    // The first block of that name, the one DOS runs.
    const Block* find(const std::string& name) const {
        const auto found = firstOfName_.find(name);
        return found == firstOfName_.end() ? nullptr : &blocks_[found->second];
    }

    void report(std::size_t line, Severity severity, std::string text) {
        result_.findings.push_back({"", lines_[line].number, severity, std::move(text)});
    }

    // FDCONFIG.SYS: a line with a "124?" prefix runs for those choices only.
    void menuByNumbers(const std::set<char>& choices) {
        for (const char choice : choices) {
            Configuration configuration{std::string("menu ") + choice, {}};
            for (std::size_t i = 0; i < lines_.size(); ++i)
                if (lines_[i].menuChoices.empty() || lines_[i].menuChoices.find(choice) != std::string::npos)
                    configuration.lines.push_back(i);
            result_.configurations.push_back(std::move(configuration));
        }
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            const ConfigLine& line = lines_[i];
            if (line.kind != Kind::directive || line.keyword != "MENUDEFAULT") continue;
            // Just a one-character name is held against the choices: with choices 1 and 2,
            // MENUDEFAULT=3 is reported, while a longer name is passed over here.
            const std::string first = blockNameOf(line.value);
            if (first.size() == 1 && choices.count(first[0]) == 0)
                report(i, Severity::warning, "MENUDEFAULT names choice " + first + ", which no line offers");
        }
    }

    // MS-DOS 6: the [MENU] block's items, and those of its SUBMENUs.
    void menuOfBlocks() {
        std::set<std::string> menusSeen;
        std::set<std::string> offered;
        std::vector<std::string> menus{"MENU"};
        // A stack of menus still to read, so the submenu named last is read first. menusSeen ends
        // the loop where submenus name each other.
        while (!menus.empty()) {
            const std::string menu = menus.back();
            menus.pop_back();
            if (!menusSeen.insert(menu).second) continue;
            const Block* block = find(menu);
            if (block == nullptr) continue;
            std::size_t items = 0;
            for (std::size_t i = block->header + 1; i < block->end; ++i) {
                const ConfigLine& line = lines_[i];
                if (line.kind != Kind::directive) continue;
                const std::string target = blockNameOf(line.value);
                if (line.keyword == "MENUITEM") {
                    // Tested for equality, so the tenth item is reported and the eleventh adds no
                    // second finding.
                    if (++items == menuItemLimit + 1)
                        report(i, Severity::error, "more than 9 items in menu [" + menu + "]: DOS shows only the first 9");
                    // insert comes last so that it records just an existing block among the first
                    // nine items; a block that two menus offer gives one configuration.
                    if (find(target) == nullptr || items > menuItemLimit || !offered.insert(target).second) continue;
                    if (offered.size() > mostConfigurations) {
                        report(i, Severity::note, "not checked: a menu of more than " +
                                                      std::to_string(mostConfigurations) + " configurations");
                        // The 82nd distinct block stops the walk; the 81 configurations already
                        // made stay.
                        return;
                    }
                    result_.configurations.push_back({target, linesRun(target)});
                } else if (line.keyword == "SUBMENU") {
                    menus.push_back(target);
                }
            }
        }
        // A menu with no usable item still yields one nameless configuration, which keeps the list
        // from being empty.
        if (result_.configurations.empty()) result_.configurations.push_back({"", linesRun("")});
    }

    std::vector<std::size_t> linesRun(const std::string& chosen) const {
        std::vector<std::size_t> run;
        for (std::size_t i = 0; i < firstHeader_; ++i) run.push_back(i);
        std::set<std::string> ran;
        for (const Block& block : blocks_) {
            if (block.name != "COMMON" && block.name != "MENU" && block.name != chosen) continue;
            // Each [COMMON] block runs, but of blocks that share another name just the first does.
            if (block.name != "COMMON" && !ran.insert(block.name).second) continue;
            std::vector<std::string> including{block.name};
            append(block, run, including);
        }
        return run;
    }

    // Adds the lines after the block's header, going into an included block right after its
    // INCLUDE line. `including` holds the chain of blocks now open, not those that ran before: if
    // A includes B and C and both include D, the lines of D are added twice, but D including A is
    // refused. The limit on lines is tested just at an INCLUDE, so a run can end longer than it.
    void append(const Block& block, std::vector<std::size_t>& run, std::vector<std::string>& including) const {
        for (std::size_t i = block.header + 1; i < block.end; ++i) {
            run.push_back(i);
            const ConfigLine& line = lines_[i];
            if (line.kind != Kind::directive || line.keyword != "INCLUDE") continue;
            const std::string target = blockNameOf(line.value);
            const Block* included = find(target);
            // A block that includes itself, however far round, runs once.
            if (included == nullptr || std::find(including.begin(), including.end(), target) != including.end() ||
                including.size() >= deepestInclude || run.size() >= mostLinesRun)
                continue;
            including.push_back(target);
            append(*included, run, including);
            including.pop_back();
        }
    }

    void checkTimeout(std::size_t i) {
        const std::string& value = lines_[i].value;
        const auto comma = value.find(',');
        if (comma == std::string::npos) return;
        const std::string timeout = trimmedText(value.substr(comma + 1));
        int seconds = -1;
        // The number must fill the text after the comma: "30" passes, while "30s" stops early, an
        // empty text gives an error, and "-5" or "120" is out of range.
        const auto [end, error] = std::from_chars(timeout.data(), timeout.data() + timeout.size(), seconds);
        if (error != std::errc() || end != timeout.data() + timeout.size() || seconds < 0 || seconds > longestMenuTimeout)
            report(i, Severity::warning, "MENUDEFAULT's time-out must be 0 to 90 seconds, not " + timeout);
    }

    void checkReferences() {
        // Time-outs are checked before the return below because a file of numbered choices may
        // have no blocks.
        for (std::size_t i = 0; i < lines_.size(); ++i)
            if (lines_[i].kind == Kind::directive && lines_[i].keyword == "MENUDEFAULT") checkTimeout(i);
        if (blocks_.empty()) return;
        std::set<std::string> reached{"COMMON", "MENU"};
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            const ConfigLine& line = lines_[i];
            if (line.kind != Kind::directive || (!isMenuKeyword(line.keyword) && line.keyword != "INCLUDE")) continue;
            const std::string target = blockNameOf(line.value);
            if (line.keyword == "MENUDEFAULT" && target.size() == 1 && std::isdigit(static_cast<unsigned char>(target[0])))
                continue;
            reached.insert(target);
            if (find(target) == nullptr)
                report(i, Severity::error, line.keyword + "=" + target + ": there is no block [" + target + "]");
        }
        // Comparing addresses skips the later blocks of a repeated name, which already have their
        // own warning.
        for (const Block& block : blocks_)
            if (reached.count(block.name) == 0 && find(block.name) == &block)
                report(block.header, Severity::warning,
                       "block [" + block.name + "] is never run: no MENUITEM, SUBMENU or INCLUDE names it");
    }

    // The caller's lines, not a copy: they must outlive this object.
    const std::vector<ConfigLine>& lines_;
    std::vector<Block> blocks_;
    std::map<std::string, std::size_t> firstOfName_;
    std::size_t firstHeader_ = 0;
    ConfigStructure result_;
};

}  // namespace

// Without a comma find gives npos and substr takes the whole value; "games , Play" gives "GAMES".
std::string blockNameOf(const std::string& value) { return dos::upperCased(trimmedText(value.substr(0, value.find(',')))); }

ConfigStructure configurationsOf(const std::vector<ConfigLine>& lines) { return Structure(lines).build(); }

}  // namespace kalventor::check
