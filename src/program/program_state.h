#pragma once

#include <string>

namespace kalventor {

inline constexpr std::string_view untitledName = "UNTITLED.BAT";

// The program-wide record that every subsystem reads and writes.
struct ProgramState {
    std::string fileName;       // name of the document; "" becomes "UNTITLED.BAT" when drawn or saved
    bool modified = false;      // set on entering edit mode, cleared by every save
    bool quitAfterSave = false; // the user chose to save before exit: the next save ends the program
    bool insertMode = false;    // typed characters are inserted rather than overwrite
    std::string modeIndicator;  // nine characters shown on row 1 at column 66
    int activeMenu = 0;         // highlighted title: 1 File, 2 Edit, 3 Save, 4 Help
    int highlightRow = 0;       // screen row of the highlighted item of the open list
    std::string lastKey;        // the key most recently read by any key loop
    std::string menuKey;        // F1 or Alt+letter that left a list or the editor: the menu bar acts on it, unread
};

}  // namespace kalventor
