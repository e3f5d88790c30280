// The whole program over a drive holding files of any bytes, driven by any
// keys: loads, saves, copies, prints and deletes never crash, no failure
// escapes the loop of modes, and after every key in the editor the window
// stays inside the document, the cursor's cells mirror its line and the
// screen shows the document.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "program_harness.h"
#include "view/menu_tables.h"

namespace {

using namespace kalventor;

// A name the keys can reach by File, Other files: O then the letter.
const char* const fileNames[] = {"CONFIG.SYS", "AUTOEXEC.BAT", "O"};

void checkEditor(const testing::ProgramHarness& harness) {
    const Program& program = harness.program;
    if (program.state.activeMenu != editMenu || !harness.screen().cursor.visible) return;
    const EditWindow& w = program.window;
    if (w.cursorLine < firstDocumentLine || w.cursorLine > lastDocumentLine || w.topLine < firstDocumentLine ||
        w.topLine > 41 || w.cursorLine != w.topLine + w.cursorRow - 3 || w.cursorColumn < 1 || w.cursorColumn > lineWidth)
        __builtin_trap();
    const std::string& line = program.buffer.line(w.cursorLine);
    for (int column = 1; column <= lineWidth; ++column) {
        const CellContent cell = program.buffer.cell(w.cursorLine, column);
        const bool mirrors = column <= static_cast<int>(line.size()) ? cell == CellContent{line[column - 1]}
                                                                    : (!cell || *cell == ' ');
        if (!mirrors) __builtin_trap();
    }
    for (int row = 3; row <= 24; ++row) {
        const std::string& text = program.buffer.line(w.topLine + row - 3);
        if (text.size() > (std::size_t{8} << 20)) __builtin_trap();  // the load reads no more of a file
        std::string shown = text.substr(0, 80);
        shown.resize(80, ' ');
        if (testing::rowText(harness.screen(), row) != shown) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<std::string> extendedKeys{keys::left,   keys::right,  keys::up,       keys::down,
                                                       keys::home,   keys::end,    keys::pageUp,   keys::pageDown,
                                                       keys::insert, keys::del,    keys::extended(keys::scan::f1)};
    testing::ProgramHarness harness;
    // The first bytes are the files: each a length byte (its low six bits
    // times 1, 8, 64 or 512, by its top two) and that many bytes of it; the
    // rest are keys.
    std::size_t at = 0;
    for (const char* name : fileNames) {
        if (at >= size) break;
        const std::size_t length = std::min<std::size_t>((data[at] & 0x3Fu) << (3 * (data[at] >> 6)), size - at - 1);
        std::ofstream(harness.driveC / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(data + at + 1), static_cast<std::streamsize>(length));
        at += 1 + length;
    }
    std::vector<std::string> keys;
    for (; at < size; ++at) {
        const std::uint8_t byte = data[at];
        if (byte == 'q' || byte == 'Q') continue;  // Quit by its letter would end most runs early
        keys.push_back(byte >= 0xF0 ? extendedKeys[byte % extendedKeys.size()] : std::string(1, static_cast<char>(byte)));
    }
    harness.pastTitleScreen().type(keys);
    harness.keyboard.onWait = [&] { checkEditor(harness); };
    harness.run();
    if (harness.result.unhandledError) __builtin_trap();
    return 0;
}
