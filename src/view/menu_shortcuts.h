#pragma once

#include <string>

namespace kalventor {

// The keys that reach a menu from anywhere the menu bar is not: F1 stands for
// h (the Help list), Alt with a title's letter for that letter (Alt+F, Alt+E,
// Alt+S, Alt+H). A list or the editor left by one acts as Esc and then that
// letter on the menu bar. The letter, lower case; 0 for every other key.
char menuShortcutLetter(const std::string& key);

}  // namespace kalventor
