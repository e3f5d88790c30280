/*
 * Turns F1 and Alt with a title's letter into that letter by comparing the key with the extended
 * key built from each title in the menu tables, so the shortcuts follow the titles' wording.
 */
#include "view/menu_shortcuts.h"

#include "platform/keys.h"
#include "view/letter_of.h"
#include "view/menu_tables.h"

namespace kalventor {

char menuShortcutLetter(const std::string& key) {
    if (key == keys::extended(keys::scan::f1)) return letterOf(keyLetter(menuTitle(helpMenu)));
    for (int menu = 1; menu <= menuCount; ++menu) {
        const char letter = letterOf(keyLetter(menuTitle(menu)));
        if (key == keys::extended(keys::altLetterScanCode(letter))) return letter;
    }
    return 0;
}

}  // namespace kalventor
