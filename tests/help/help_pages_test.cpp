// The help topics: their pages cell by cell, the keys that end them and what
// the menu bar does afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keys.h"
#include "program_harness.h"
#include "view/menu_tables.h"

namespace kalventor {
namespace {

using testing::Colours;
using testing::ProgramHarness;
using testing::padded;
using testing::rowText;

// A page as the user sees it: each text at its row and column; every other
// row of 2-25 blank.
struct PlacedText {
    // Screen row counted from 1. expectPage only looks at rows 2 and below, so an entry for row 1
    // would never be compared.
    int row;
    // Column of the first character, counted from 1: expectPage puts column - 1 blanks before the
    // text, so 25 means 24 blanks.
    int column;
    // Compared character by character, so double spaces inside a line are part of what must be on
    // the screen. Blanks at its end make no difference, as the rest of the row is blank too.
    const char* text;
};
using Page = std::vector<PlacedText>;

// Rows 8, 18, 21, 23 and 25 have no entry here, and that is itself an expectation: expectPage
// wants them blank.
const Page configSys{
    {2, 25, "H E L P - CONFIG.SYS - H E L P"},
    {3, 1, "    Your CONFIG.SYS file is read by your computer when you turn it on or re-boot"},
    {4, 1, "your computer. When you make a change in the CONFIG.SYS file, it  has NO  effect"},
    {5, 1, "on  your computer's  operation,  until you  re-boot. At  that  time, it sets the"},
    {6, 1, "operating configuration  for your  computer to meet the  specific  needs of your"},
    {7, 1, "computer's hardware, and the software you want to use."},
    {9, 1, "    Move the highlight bar at the top of the screen to File, press ENTER, or you"},
    {10, 1, "can just press the letter F  and you will see the pull-down menu. Move the high-"},
    {11, 1, "light bar to Config.sys and press  ENTER, or press the letter C  and your active"},
    {12, 1, "CONFIG.SYS file will be loaded into KALVENTOR. Before you can edit (change) your"},
    {13, 1, "CONFIG.SYS, you will be prompted to save your present CONFIG.SYS file, to a file"},
    {14, 1, "named CONFIG.OLD. Press Y if you want a duplicate file named CONFIG.OLD. Press N"},
    {15, 1, "if you do not. If you are experimenting with changes, it is recommended that you"},
    {16, 1, "allow a back-up when you first start. Then, don't back-up again, until you  have"},
    {17, 1, "tested your computer's operation, using your new CONFIG.SYS."},
    {19, 1, "    If you wish to re-activate your original CONFIG.SYS, goto the  File menu and"},
    {20, 1, "select Undo. Follow the instructions in the box that appears on your screen."},
    {22, 1, "    Consult your DOS manual for a complete instructions on CONFIG.SYS."},
    {24, 1, "                         PRESS ANY KEY TO EXIT HELP"},
};

// Row 4 of this page is repeated as pageStillShown in the test of keys typed ahead, so a change of
// its wording has to be made in both places.
const Page autoexecBat{
    {2, 22, "H E L P - AUTOEXEC.BAT - H E L P"},
    {4, 1, "    When your computer is turned on it is configured by your config.sys  file to"},
    {5, 1, "to meet the needs of your hardware and software. It then reads the  AUTOEXEC.BAT"},
    {6, 1, "file. The AUTOEXEC.BAT file tells your computer to set paths, load  driver  dev-"},
    {7, 1, "ices, such as mouse software, smartdrives or ramdrives, establish prompt styles,"},
    {8, 1, "and often start an initial application such as a menu or program."},
    {10, 1, "    Move the highlight bar at the top of the screen to File, press ENTER, or you"},
    {11, 1, "can just press the letter F  and you will see the pull-down menu. Move the high-"},
    {12, 1, "light bar to Autoexec.bat and press ENTER, or press the letter A and your active"},
    {13, 1, "AUTOEXEC.BAT file will be loaded into  KALVENTOR. Before you  edit (change) your"},
    {14, 1, "AUTOEXEC.BAT, you will be prompted to save your present  AUTOEXEC.BAT, to a file"},
    {15, 1, "named AUTOEXEC.OLD. Press Y to make a duplicate file named AUTOEXEC.OLD. Press N"},
    {16, 1, "to decline. If you are experimenting, it may be wise to back-up."},
    {18, 1, "    To activate a new AUTOEXEC.BAT  type AUTOEXEC at the  C: DOS prompt, or  you"},
    {19, 1, "can re-boot your computer. To re-activate your original  AUTOEXEC.BAT, go to the"},
    {20, 1, "File menu, select Undo, and follow the instructions on your screen."},
    {22, 1, "    Consult your DOS manual for complete instructions on AUTOEXEC.BAT."},
    {24, 1, "                         PRESS ANY KEY TO EXIT HELP"},
};

// The first of two pages, so its row 24 asks for a key to continue rather than to exit. Each
// doubled backslash is a single one on the screen, which makes those source lines longer than the
// rows they describe.
const Page general1{
    {2, 25, "H E L P - GENERAL - H E L P"},
    {4, 1, "    Use the left and right arrow keys to move across the menu at the screen top."},
    {5, 1, "Or press the first letter of your selection. EXAMPLE: Press F  for File. Use the"},
    {6, 1, "up and down arrow keys to highlight selections in the pull-down menus, and  then"},
    {7, 1, "press ENTER to execute. Or, Press the first letter of your selection. EXAMPLE: C"},
    {8, 1, "for Config.sys, D for Delete."},
    {10, 1, "    When you select Edit the cursor will appear on the edit screen, then you can"},
    {11, 1, "make changes or additions to an existing file. You can also  write a  new  file."},
    {12, 1, "When writing a new file, the file title will be  listed as  UNTITLED.BAT  at the"},
    {13, 1, "screen top. When your file is finished, save it under the  name you wish.  Press"},
    {14, 1, "the ESC key to exit the edit screen and re-activate the bar menu  at the  screen"},
    {15, 1, "top. When you select Save from the  bar menu, the  pull-down menu  will give the"},
    {16, 1, "option to save your file under it's  current name, or a  new name. Highlight the"},
    {17, 1, "New name then press ENTER, or just press N for New name. You will then be  asked"},
    {18, 1, "to type in the new file name. Be sure to use the .BAT extension. EXAMPLE: a file"},
    {19, 1, "you want to call START should be named START.BAT. Your file will be saved in the"},
    {20, 1, "directory that KALVENTOR is located in unless you specify by preceding your file"},
    {21, 1, "name with the drive and directory location. EXAMPLE: C:\\START.BAT saving to your"},
    {22, 1, "root directory. Or, C:\\MYPROGRAM\\START.BAT or A:START.BAT."},
    {24, 1, "                         press any key to continue "},
};

// Follows general1 after one key. Its row 4 differs from row 4 of general1, which lets the test of
// waits tell by that row alone which of the two pages is showing.
const Page general2{
    {2, 25, "H E L P - GENERAL - H E L P"},
    {4, 1, "    When in the Edit mode press CTRL-D  to delete the line you are on. To insert"},
    {5, 1, "a line press CTRL-I."},
    {7, 1, "    When editing an  existing file, select  Save, highlight  Current name, press"},
    {8, 1, "ENTER, or just press C. Your file will be saved with it's  existing name, in the"},
    {9, 1, "location from which you loaded it."},
    {11, 1, "    To save a file for back-up purposes use a different extension, such as .BAK."},
    {13, 1, "    To delete a file, you must first load it into  KALVENTOR, then press  F  for"},
    {14, 1, "File, D for Delete, then Y for yes, when asked if you are sure."},
    {16, 1, "    To exit KALVENTOR, press F for File, Then Q for Quit."},
    {18, 1, "    Consult your DOS operating manual for complete information  and instructions"},
    {19, 1, "for batch files. Batch files are  powerful, easy to use  routines that will  add"},
    {20, 1, "power, speed, and flexibility to your computing."},
    {24, 27, "PRESS ANY KEY TO EXIT HELP"},
};
// One way to reach a topic, with its pages in the order they appear. The test types one further
// key for each page, so the length of pages also sets how many waits are expected.
struct Topic {
    const char* name;
    std::vector<std::string> keys;  // from the menu bar to the topic
    std::vector<Page> pages;
};

const std::vector<Topic> topics{
    {"Config.sys by its letter", {"h", "c"}, {configSys}},
    {"Autoexec.bat by Enter on its row", {"h", keys::down, keys::enter}, {autoexecBat}},
    {"General by its letter in upper case", {"h", "G"}, {general1, general2}},
};

// Checks a whole screen against a page, including the rows the page leaves out, so remains of an
// earlier screen fail as surely as wrong text.
void expectPage(const Screen& screen, const Page& page, const std::string& where) {
    // Starts at 2 because row 1 holds the menu bar, which the calling test compares on its own.
    for (int row = 2; row <= Screen::rows; ++row) {
        std::string expected = padded("");
        // Each match replaces the expected row instead of adding to it: with two entries for the
        // same row, only the later one would count.
        for (const PlacedText& placed : page)
            if (placed.row == row) expected = padded(std::string(placed.column - 1, ' ') + placed.text);
        EXPECT_EQ(rowText(screen, row), expected) << where << ", row " << row;
        // The colours are checked over the full width, blank cells included, so a bar or box left
        // behind in another colour shows up even where its text is gone.
        EXPECT_TRUE(testing::spanHasColours(screen, row, 1, Screen::columns, Colours{7, 0})) << where << ", row " << row;
    }
    EXPECT_FALSE(screen.cursor.visible) << where;
    EXPECT_EQ(screen.cursor.row, 25) << where << ": the last line end reaches the bottom row without scrolling";
}

TEST(HelpPages, EachTopicShowsItsPagesAndWaitsForAKeyAfterEach) {
    for (const Topic& topic : topics) {
        ProgramHarness harness;
        std::vector<Screen> shownAtWaits;
        // Keeps a copy of the screen at each wait for a key press, since a page is gone from the
        // harness's screen once the next one is drawn or the topic ends.
        harness.keyboard.onKeyPressWait = [&] { shownAtWaits.push_back(harness.screen()); };
        harness.pastTitleScreen().type(topic.keys);
        // One key for each page: General gets two, the first leading to general2 and the second
        // ending the topic.
        for (std::size_t i = 0; i < topic.pages.size(); ++i) harness.type({"x"});
        harness.run();

        // The first wait is the title screen's.
        ASSERT_EQ(shownAtWaits.size(), 1 + topic.pages.size()) << topic.name;
        // Index 0 holds the title screen, so page i is found at 1 + i. General therefore needs
        // three copies, which the assertion above makes sure of before they are indexed.
        for (std::size_t i = 0; i < topic.pages.size(); ++i)
            expectPage(shownAtWaits[1 + i], topic.pages[i], std::string(topic.name) + ", page " + std::to_string(i + 1));
        // Row 1 under the first help page is compared with row 1 after the topic has ended.
        EXPECT_EQ(rowText(shownAtWaits[1], 1), rowText(harness.screen(), 1)) << topic.name << ": the menu bar stays";
    }
}

TEST(HelpPages, AWaitEndsOnlyAtAKeyPressedAfterThePageIsDrawn) {
    // typedAhead is in the buffer before the program asks for it, while typedOneByOne arrives key
    // by key as the program waits.
    struct Case {
        const char* name;
        std::vector<std::string> typedAhead;
        std::vector<std::string> typedOneByOne;
        std::string pageStillShown;  // row 4 of it
    };
    // In the first case h and a open the topic and f is already waiting when the page is drawn. In
    // the second, q ends page 1 but is not taken from the buffer, so page 2 starts with it waiting
    // and must not end by it.
    const std::vector<Case> cases{
        {"a key typed while the page is drawn", {"h", "a", "f"}, {},
         "    When your computer is turned on it is configured by your config.sys  file to"},
        {"the key that ended General page 1", {}, {"h", "g", "q"},
         "    When in the Edit mode press CTRL-D  to delete the line you are on. To insert"},
    };
    for (const Case& c : cases) {
        ProgramHarness harness;
        harness.pastTitleScreen().keyboard.typeAhead(c.typedAhead).type(c.typedOneByOne);
        // False means that the keys ran out while the program was still running, here at the wait
        // of the page.
        EXPECT_FALSE(harness.run()) << c.name;
        EXPECT_EQ(rowText(harness.screen(), 4), c.pageStillShown) << c.name << harness.dump();
        // The one key left is f in the first case and q in the second: a page notices a key press
        // without reading the key.
        EXPECT_EQ(harness.keyboard.keysWaiting(), 1u) << c.name << ": the key stays in the buffer";
    }
}

TEST(HelpPages, KeysTypedAheadOrEndingThePagesAreDroppedByTheMenuBar) {
    ProgramHarness harness;
    // Fills the first three document lines, each with its own number as text, so the rows checked
    // at the end show which line landed where.
    for (int index = firstDocumentLine; index <= firstDocumentLine + 2; ++index)
        harness.program.buffer.setLine(index, "LINE " + std::to_string(index));
    // f typed while the page is drawn does not end it; the e that does, and
    // the f, would open a list or the editor if the menu bar took them.
    harness.pastTitleScreen().keyboard.typeAhead({"h", "a", "f"});
    // Comes after the page is drawn, so it ends the wait. At that moment both f and e are in the
    // buffer, and the menu bar has to drop them both.
    harness.type({"e"});
    EXPECT_FALSE(harness.run());

    const ProgramState& state = harness.program.state;
    // Had f been taken, the File list would be active here.
    EXPECT_EQ(state.activeMenu, helpMenu);
    EXPECT_FALSE(state.modified);
    // The title begins in column 46, after 45 blanks, and replaces the help heading that stood in
    // row 2.
    EXPECT_EQ(testing::trimmedRow(harness.screen(), 2), std::string(45, ' ') + "UNTITLED.BAT") << harness.dump();
    EXPECT_EQ(testing::trimmedRow(harness.screen(), 3), "LINE 3");
    EXPECT_EQ(testing::trimmedRow(harness.screen(), 5), "LINE 5");
    // The help page had text in many of these rows, so blanks here prove that the document was
    // redrawn over all of it.
    for (int row = 6; row <= 24; ++row) EXPECT_EQ(rowText(harness.screen(), row), padded("")) << "row " << row;
}

}  // namespace
}  // namespace kalventor
