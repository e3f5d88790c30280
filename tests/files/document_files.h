#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "program_harness.h"

namespace kalventor::testing {

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A host file's bytes; "<missing>" when there is no such file.
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The document's entries by index; those not given are empty.
inline void setDocument(Program& program, const std::map<int, std::string>& lines) {
    for (const auto& [index, text] : lines) program.buffer.setLine(index, text);
}

// The document under `name`, as a load or a failed New name leaves it: the
// name is given at the first wait of the menu bar, since start-up names every
// document UNTITLED.BAT. Every wait for a key also keeps the screen as it was
// then.
inline void nameDocumentAndKeepScreens(ProgramHarness& harness, std::string name, std::vector<Screen>& screens) {
    harness.keyboard.onWait = [&harness, &screens, name = std::move(name)] {
        if (screens.empty()) harness.program.state.fileName = name;
        screens.push_back(harness.screen());
    };
}

}  // namespace kalventor::testing
