// Any sequence of keys, in the menus and the editor, leaves the program
// running with its window inside the document: no crash, no index out of
// range, no failure escaping the loop of modes.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "program_harness.h"
#include "view/menu_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kalventor;
    static const std::vector<std::string> extendedKeys{keys::left,   keys::right,  keys::up,       keys::down,
                                                       keys::home,   keys::end,    keys::pageUp,   keys::pageDown,
                                                       keys::insert, keys::del,    keys::extended(keys::scan::f1),
                                                       keys::extended(keys::scan::f5)};
    testing::ProgramHarness harness;
    harness.pastTitleScreen();
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t byte = data[i];
        if (byte == 'q' || byte == 'Q') continue;  // Quit by its letter would end most runs early
        keys.push_back(byte >= 0xF0 ? extendedKeys[byte % extendedKeys.size()] : std::string(1, static_cast<char>(byte)));
    }
    harness.type(keys);
    const bool ended = harness.run();  // Quit, reached by Enter on its row
    if (harness.result.unhandledError) __builtin_trap();
    const EditWindow& window = harness.program.window;
    if (!ended && harness.program.state.activeMenu == editMenu && harness.screen().cursor.visible &&
        (window.cursorLine < firstDocumentLine || window.cursorLine > lastDocumentLine ||
         window.cursorLine != window.topLine + window.cursorRow - 3))
        __builtin_trap();
    return 0;
}
