#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "program_harness.h"
#include "host_files.h"

namespace kalventor::testing {

// A host file's bytes; "<missing>" when there is no such file.

// The document's entries by index; those not given are empty.
inline void setDocument(Program& program, const std::map<int, std::string>& lines) {
    for (const auto& [index, text] : lines) program.buffer.setLine(index, text);
}

// The document under `name`, as a load of that file leaves it: the name is
// given at the first wait of the menu bar, since start-up names every
// document UNTITLED.BAT. Every wait for a key also keeps the screen as it was
// then.
inline void nameDocumentAndKeepScreens(ProgramHarness& harness, std::string name, std::vector<Screen>& screens) {
    harness.keyboard.onWait = [&harness, &screens, name = std::move(name)] {
        if (screens.empty()) harness.program.state.fileName = harness.program.documentOnDiskName = name;
        screens.push_back(harness.screen());
    };
}

}  // namespace kalventor::testing
