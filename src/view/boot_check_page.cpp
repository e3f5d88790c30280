/*
 * Runs the boot check on the document in memory and shows the result as pages of text over the
 * whole screen. showBootCheck collects the name, the drives and the lines, and pagesOf turns the
 * outcome into rows before anything is drawn. showPage then draws one page at a time and waits for
 * its key. The edit screen's corner cell must be read before the first page clears it, and it is
 * written back after the last.
 */
#include "view/boot_check_page.h"

#include <vector>

#include "check/boot_check.h"
#include "check/program_drives.h"
#include "program/program.h"

namespace kalventor {

namespace {

constexpr int titleRow = 1;
constexpr int firstFindingRow = 3;
constexpr int promptRow = 25;
constexpr std::size_t findingsPerPage = 20;
constexpr std::string_view titleText = "BOOT CHECK OF ";
constexpr std::string_view promptText = "press any key to continue";
constexpr std::string_view noProblemsText = "No problems found.";
constexpr std::string_view nothingToCheckText =
    "Nothing to check: the boot check reads CONFIG.SYS, FDCONFIG.SYS and .BAT files.";

// A text of exactly 80 characters stays whole; one of 81 loses its last.
std::string cutToRow(std::string text) {
    if (text.size() > static_cast<std::size_t>(Screen::columns)) text.resize(Screen::columns);
    return text;
}

std::string findingRow(const check::Finding& finding) {
    std::string row = finding.line > 0 ? "line " + std::to_string(finding.line) + ": " : "";
    row += check::severityName(finding.severity);
    row += ": ";
    row += finding.text;
    return cutToRow(std::move(row));
}

// The document's lines up to its last that is not empty, numbered as the
// editor shows them: the empty lines between keep their places. A long
// file's lines past the 60 shown follow them as they stand.
std::vector<std::string> documentLines(const TextBuffer& buffer) {
    // Entry 3 becomes element 0, so element i is the line numbered i + 1. A document of empty
    // lines gives an empty vector.
    std::vector<std::string> lines;
    for (int index = firstDocumentLine; index <= lastDocumentLine; ++index) lines.push_back(buffer.line(index));
    if (buffer.keepsLinesPastDocument()) {
        lines.push_back(buffer.line(overflowLine));
        for (std::size_t index = 0; index < buffer.tail().size(); ++index) lines.emplace_back(buffer.tail().line(index));
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

void writeRow(Console& console, int row, std::string_view text) {
    console.moveCursor(row, 1, CursorVisibility::hidden);
    console.writeText(text, ControlCodes::showGlyphs);
}

// A key pressed before the page appeared (a second F5 while the drives were
// read) is not the one that ends it.
void takeKeyPressedAfterThis(Console& console) {
    while (!console.pollKey().empty()) {
    }
    console.nextKey();
}

void showPage(Console& console, std::string_view title, const std::vector<std::string>& rows) {
    console.setColours(7, 0);
    console.clearTextWindow();
    writeRow(console, titleRow, title);
    int row = firstFindingRow;
    for (const std::string& text : rows) writeRow(console, row++, text);
    writeRow(console, promptRow, promptText);
    takeKeyPressedAfterThis(console);
}

std::vector<std::vector<std::string>> pagesOf(const check::DocumentCheck& result) {
    // The kind is tested first, so a document that was not checked is never reported as having no
    // problems.
    if (result.kind == check::DocumentKind::nothingToCheck) return {{std::string(nothingToCheckText)}};
    if (result.findings.empty()) return {{std::string(noProblemsText)}};
    std::vector<std::vector<std::string>> pages;
    for (std::size_t i = 0; i < result.findings.size(); ++i) {
        // Pages open at findings 0, 20 and 40: 41 findings make pages of 20, 20 and 1. Finding 0
        // opens the first, so back() always has a page.
        if (i % findingsPerPage == 0) pages.emplace_back();
        pages.back().push_back(findingRow(result.findings[i]));
    }
    return pages;
}

}  // namespace

void showBootCheck(Program& program) {
    Console& console = program.console;
    const std::string name = program.state.fileName.empty() ? std::string(untitledName) : program.state.fileName;
    const check::ProgramDrives drives(program.files.settings());
    const auto pages = pagesOf(check::checkDocument(name, documentLines(program.buffer), drives));

    const Cell corner = console.screen().at(titleRow, Screen::columns);
    console.setTextWindow();
    const std::string title = cutToRow(std::string(titleText) + name);
    for (const auto& rows : pages) showPage(console, title, rows);

    // The corner is written while the window still covers row 1. Its colours go in first, and the
    // last call sets 7 on 0 again so that they do not stay in force.
    console.setColours(foregroundOf(corner.attr), backgroundOf(corner.attr));
    console.moveCursor(titleRow, Screen::columns, CursorVisibility::hidden);
    console.writeText(std::string(1, static_cast<char>(corner.ch)), ControlCodes::showGlyphs);
    console.setTextWindow(2, Screen::rows);
    console.setColours(7, 0);
}

}  // namespace kalventor
