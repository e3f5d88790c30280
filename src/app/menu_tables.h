#pragma once

#include <array>
#include <string_view>

namespace kalventor {

inline constexpr int fileMenu = 1, editMenu = 2, saveMenu = 3, helpMenu = 4;
inline constexpr int menuCount = 4;
inline constexpr int firstItemRow = 3;  // row 2 of a list is its heading

struct MenuTitle {
    std::string_view text;  // 8 characters
    int column;             // where it stands on row 1
};

inline constexpr std::array<MenuTitle, menuCount> menuTitles{{
    {"  File  ", 5},
    {"  Edit  ", 13},
    {"  Save  ", 21},
    {"  Help  ", 29},
}};

// The text of each list by screen row 1-10 (row 2 is the heading); rows
// without an item are empty. Edit has no list at all.
inline constexpr std::array<std::array<std::string_view, 10>, menuCount> menuItems{{
    {"", "     open", " Config.sys   ", " Autoexec.bat ", " Other files  ", " Print        ", " Undo         ",
     " Delete       ", " Quit         ", ""},
    {},
    {"", "   file as", " Current name ", " New name     "},
    {"", "    topic", " Config.sys   ", " Autoexec.bat ", " General      "},
}};

inline constexpr std::array<int, menuCount> lastItemRows{9, 2, 4, 5};

constexpr std::string_view menuTitle(int menu) { return menuTitles[menu - 1].text; }
constexpr int menuTitleColumn(int menu) { return menuTitles[menu - 1].column; }
constexpr std::string_view menuItem(int menu, int row) { return menuItems[menu - 1][row - 1]; }
constexpr int lastItemRow(int menu) { return lastItemRows[menu - 1]; }

// The key letter of a title or an item: its first non-blank character.
constexpr char keyLetter(std::string_view text) { return text[text.find_first_not_of(' ')]; }

}  // namespace kalventor
