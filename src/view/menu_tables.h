#pragma once

#include <array>
#include <string_view>

namespace kalventor {

inline constexpr int fileMenu = 1, editMenu = 2, saveMenu = 3, helpMenu = 4;
inline constexpr int menuCount = 4;
inline constexpr int firstItemRow = 3;  // row 2 of a list is its heading

// The titles on row 1, each with the column at which it stands.
struct MenuBar {
    static constexpr std::array<std::string_view, menuCount> titles{"  File  ", "  Edit  ", "  Save  ", "  Help  "};
    static constexpr std::array<int, menuCount> titleColumns{5, 13, 21, 29};
};

// The text of each list by screen row 1-10 (row 2 is the heading); rows
// without an item are empty. Edit has no list at all: its empty heading is
// how the drawing knows.
struct PullDownMenu {
    static constexpr std::array<std::array<std::string_view, 10>, menuCount> items{{
        {"", "     open", " Config.sys   ", " Autoexec.bat ", " Other files  ", " Print        ", " Undo         ",
         " Delete       ", " Quit         ", ""},
        {},
        {"", "   file as", " Current name ", " New name     "},
        {"", "    topic", " Config.sys   ", " Autoexec.bat ", " General      "},
    }};
    static constexpr std::array<int, menuCount> lastItemRows{9, 2, 4, 5};
};

constexpr std::string_view menuTitle(int menu) { return MenuBar::titles[menu - 1]; }
constexpr int menuTitleColumn(int menu) { return MenuBar::titleColumns[menu - 1]; }
constexpr std::string_view menuItem(int menu, int row) { return PullDownMenu::items[menu - 1][row - 1]; }
constexpr int lastItemRow(int menu) { return PullDownMenu::lastItemRows[menu - 1]; }

// The key letter of a title or an item: its first non-blank character.
constexpr char keyLetter(std::string_view text) { return text[text.find_first_not_of(' ')]; }

}  // namespace kalventor
