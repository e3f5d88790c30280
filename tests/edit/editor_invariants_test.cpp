// A long random key sequence in the editor: after every key the window's
// indexes stay in range, the cursor's cells mirror its line, the screen shows
// the document (a longer line as its first 80 characters), and every line is
// one the editor can have made.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "program_harness.h"
#include "view/menu_tables.h"

namespace kalventor {
namespace {

using testing::ProgramHarness;

std::string randomLine(std::mt19937& random) {
    static const std::string alphabet = "abc XYZ 019 \x01\xb3\xc4";
    std::string line(std::uniform_int_distribution<int>(0, 100)(random), ' ');
    for (char& ch : line) ch = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
    return line;
}

TEST(EditorInvariants, HoldAfterEveryKeyOfALongRandomSequence) {
    using namespace keys;
    const std::vector<std::string> keySet{left, right, up, down, home, end, pageUp, pageDown, enter, insert, del,
                                          backspace, ctrlD, tab, "a", "Z", " ", "\x01", "\xdb", extended(scan::f3)};
    for (const unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 random(seed);
        ProgramHarness harness;
        Program& program = harness.program;
        std::set<std::string> loaded;
        for (int index = firstDocumentLine; index <= overflowLine; ++index) {
            if (random() % 3 == 0) continue;
            program.buffer.setLine(index, randomLine(random));
            loaded.insert(program.buffer.line(index));
        }
        std::vector<std::string> keys{"e"};
        for (int i = 0; i < 3000; ++i) keys.push_back(keySet[random() % keySet.size()]);
        harness.pastTitleScreen().type(keys);

        // A line still longer than 80 characters ends in text past column 80
        // of a loaded line: edits change its first 80, and Del takes from the
        // front of its end, never anything else.
        const auto keepsALoadedEnd = [&](const std::string& text) {
            if (text.size() <= lineWidth) return false;
            const std::string end = text.substr(lineWidth);
            for (const std::string& line : loaded)
                if (line.size() >= text.size() && line.compare(line.size() - end.size(), end.size(), end) == 0) return true;
            return false;
        };
        int keysChecked = 0;
        harness.keyboard.onWait = [&] {
            if (program.state.activeMenu != editMenu || !harness.screen().cursor.visible) return;
            ++keysChecked;
            const EditWindow& w = program.window;
            ASSERT_GE(w.cursorLine, firstDocumentLine);
            ASSERT_LE(w.cursorLine, lastDocumentLine);
            ASSERT_GE(w.topLine, firstDocumentLine);
            ASSERT_LE(w.topLine, 41);
            ASSERT_GE(w.cursorRow, 3);
            ASSERT_LE(w.cursorRow, 24);
            ASSERT_EQ(w.cursorLine, w.topLine + w.cursorRow - 3);
            ASSERT_GE(w.cursorColumn, 1);
            ASSERT_LE(w.cursorColumn, lineWidth);

            const std::string& line = program.buffer.line(w.cursorLine);
            for (int column = 1; column <= lineWidth; ++column) {
                const CellContent cell = program.buffer.cell(w.cursorLine, column);
                if (column <= static_cast<int>(line.size()))
                    ASSERT_EQ(cell, CellContent{line[column - 1]}) << "seed " << seed << ", column " << column;
                else
                    ASSERT_TRUE(!cell || *cell == ' ') << "seed " << seed << ", column " << column;
            }
            for (int index = firstDocumentLine; index <= overflowLine; ++index) {
                const std::string& text = program.buffer.line(index);
                const bool rebuilt = text.size() <= lineWidth && (text.empty() || text.back() != ' ');
                ASSERT_TRUE(rebuilt || text == std::string(lineWidth, ' ') || loaded.count(text) || keepsALoadedEnd(text))
                    << "seed " << seed << ", line " << index << " is \"" << text << "\"";
            }
            for (int row = 3; row <= 24; ++row) {
                // A row shows the first 80 characters of its line, blanks after.
                std::string shown = program.buffer.line(w.topLine + row - 3).substr(0, 80);
                shown.resize(80, ' ');
                ASSERT_EQ(testing::rowText(harness.screen(), row), shown) << "seed " << seed << ", row " << row << harness.dump();
            }
        };
        ASSERT_FALSE(harness.run());
        EXPECT_GT(keysChecked, 2900) << "seed " << seed;
    }
}

}  // namespace
}  // namespace kalventor
