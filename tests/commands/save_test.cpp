// Saving under the current or a new name, failed saves, and Quit with and
// without a save before it.
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/mount.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "program_harness.h"
#include "host_files.h"

namespace kalventor {
namespace {

using testing::readFile;
using testing::writeFile;
using namespace keys;
using testing::ProgramHarness;
using testing::textAt;
using testing::trimmedRow;
using testing::typed;

// Types whole sessions into the program and checks the files on the drive, the questions asked in
// order, and the modified mark and name afterwards. load, edit and saveAs return key lists that
// the tests join with + and hand to type(), adding the answers to the questions they expect.
// DialogLog hooks the keyboard's waits to note which dialogs appeared. run() returns true when the
// program ended and false when the keys ran out while it was still waiting, so many tests stop on
// purpose at a question or the menu bar. The last fixture mounts a tiny file system to make a save
// run out of room.
std::set<std::string> entriesOf(const std::filesystem::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) names.insert(entry.path().filename().string());
    return names;
}

// File, Other files, the name, Enter. Over an edited document the program then asks whether to
// save, so the caller has to append the answer.
std::vector<std::string> load(const std::string& name) {
    return std::vector<std::string>{"f", "o"} + typed(name) + std::vector<std::string>{enter};
}
// Save, New name, the name, Enter. Where the name is an existing file that is not the document's,
// a y or n has to follow; where the save fails, one key for the message.
std::vector<std::string> saveAs(const std::string& name) {
    return std::vector<std::string>{"s", "n"} + typed(name) + std::vector<std::string>{enter};
}
// E, the keys, Esc: the document is edited.
std::vector<std::string> edit(const std::vector<std::string>& keys) {
    return std::vector<std::string>{"e"} + keys + std::vector<std::string>{escape};
}
const std::vector<std::string> saveCurrent = {"s", "c"};
// On an edited document this ends at the question, which still needs its answer.
const std::vector<std::string> quit = {"f", "q"};

std::string at27(const std::string& text) { return std::string(26, ' ') + text; }

// The leading spaces are part of the title: DialogLog cuts the 26 columns before the text and
// leaves these.
const std::string writeErrorTitle = "   UNABLE TO WRITE FILE TO DISK..";

// Notes the first line of every dialog the user was shown, in order.
struct DialogLog {
    std::vector<std::string> firstLines;
    // Takes over the keyboard's hooks, so a test that wants its own onWait has to set it
    // afterwards and call the earlier one from it. The lambda refers to this log and to the
    // harness, so both must live until the run is over.
    void watch(ProgramHarness& harness) {
        const auto note = [this, &harness] {
            const std::string row = trimmedRow(harness.screen(), 11);
            const Screen& screen = harness.screen();
            // A dialog is recognised by its top edge: 40 blank columns from column 25 on row 10,
            // in the box's colours. Text on row 11 alone would not do, since the document's own
            // lines are shown there too.
            const bool box = textAt(screen, 10, 25, 40) == std::string(40, ' ') &&
                             testing::spanHasColours(screen, 10, 25, 40, testing::Colours{0, 7});
            // Requires text past column 26, so a box whose first line is blank is not noted and
            // substr(26) has something to return.
            if (box && row.size() > 26 &&
                (firstLines.empty() || firstLines.back() != row))
                firstLines.push_back(row.substr(26));
        };
        harness.keyboard.onWait = note;
        harness.keyboard.onWaitKeyPress = note;
    }
};

TEST(Save, CurrentNameWritesTheNonEmptyLinesAndShowsTheMainScreen) {
    ProgramHarness harness;
    writeFile(harness.driveC / "A.BAT", "ECHO ONE\r\nECHO TWO\r\n");
    // The file's two lines are entries 3 and 4, so two Downs from the first line reach the empty
    // entry 5, where REM is typed.
    harness.pastTitleScreen().type(load("A.BAT") + edit({down, down, "R", "E", "M"}) + saveCurrent);
    ASSERT_FALSE(harness.run());
    EXPECT_EQ(readFile(harness.driveC / "A.BAT"), "ECHO ONE\r\nECHO TWO\r\nREM\r\n");
    EXPECT_FALSE(harness.program.state.modified);
    // A save brings the cursor back to the first column, although typing REM had moved it.
    EXPECT_EQ(harness.program.window.cursorColumn, 1);
    EXPECT_EQ(trimmedRow(harness.screen(), 5), "REM") << harness.dump();
    EXPECT_EQ(harness.keyboard.beeps(), 0);
}

TEST(Save, NewNameWritesUnderTheTypedNameAndKeepsIt) {
    ProgramHarness harness;
    writeFile(harness.driveC / "A.BAT", "ECHO A\r\n");
    // The document is loaded but not edited; New name writes it all the same, and A.BAT keeps its
    // content.
    harness.pastTitleScreen().type(load("A.BAT") + saveAs("C:\\B.BAT"));
    ASSERT_FALSE(harness.run());
    EXPECT_EQ(readFile(harness.driveC / "B.BAT"), "ECHO A\r\n");
    EXPECT_EQ(readFile(harness.driveC / "A.BAT"), "ECHO A\r\n");
    EXPECT_EQ(harness.program.state.fileName, "C:\\B.BAT");
    EXPECT_NE(trimmedRow(harness.screen(), 2).find(" C:\\B.BAT"), std::string::npos) << harness.dump();
}

TEST(Save, AnUntitledDocumentIsSavedAsUntitledBat) {
    ProgramHarness harness;
    harness.pastTitleScreen().type(edit({"X"}) + saveCurrent);
    ASSERT_FALSE(harness.run());
    EXPECT_EQ(readFile(harness.driveC / "UNTITLED.BAT"), "X\r\n");
}

TEST(Save, NewNameThenEscWritesNothing) {
    ProgramHarness harness;
    // Esc comes after the name is typed but before Enter, so neither the file nor the document's
    // name may change.
    harness.pastTitleScreen().type(edit({"X"}) + std::vector<std::string>{"s", "n"} + typed("B.BAT") +
                                   std::vector<std::string>{escape});
    ASSERT_FALSE(harness.run());
    EXPECT_TRUE(std::filesystem::is_empty(harness.driveC.path()));
    EXPECT_TRUE(harness.program.state.modified);
    EXPECT_EQ(harness.program.state.fileName, "UNTITLED.BAT");
}

// A save that fails says so, leaves the old file as it was and the edits
// marked unsaved: Quit then still asks.
TEST(Save, AFailedSaveIsReportedAndQuitStillAsks) {
    struct Case {
        const char* title;
        std::string name;
    };
    // The three names fail for different reasons: no such directory, a directory in the way, and a
    // character that is not allowed. The user is shown the same message for each.
    const Case cases[] = {
        {"a directory that does not exist", "C:\\NODIR\\A.BAT"},
        {"a name that is a directory", "C:\\SUB"},
        {"a name the file system refuses", "C:\\A?.BAT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ProgramHarness harness;
        std::filesystem::create_directory(harness.driveC / "SUB");
        DialogLog dialogs;
        dialogs.watch(harness);
        // "k" ends the error message, then Quit asks its question. No answer follows, so run()
        // returns false there.
        harness.pastTitleScreen().type(edit({"X"}) + saveAs(c.name) + std::vector<std::string>{"k"} + quit);
        ASSERT_FALSE(harness.run());
        EXPECT_EQ(harness.keyboard.beeps(), 1);
        EXPECT_EQ(dialogs.firstLines, (std::vector<std::string>{writeErrorTitle, c.name + " Has been edited."}));
        EXPECT_TRUE(harness.program.state.modified);
        EXPECT_EQ(harness.program.state.fileName, c.name) << "the name tried is kept";
        // Nothing but the directory made above may remain, so a failed save leaves no partial or
        // temporary file behind.
        EXPECT_EQ(entriesOf(harness.driveC.path()), std::set<std::string>{"SUB"});
        EXPECT_TRUE(std::filesystem::is_empty(harness.driveC / "SUB"));
    }
}

TEST(Quit, EndsAtOnceWhenNothingWasEdited) {
    ProgramHarness harness;
    writeFile(harness.driveC / "A.BAT", "ECHO A\r\n");
    DialogLog dialogs;
    dialogs.watch(harness);
    // The document is loaded and not edited, so Quit needs no answer and run() returns true.
    harness.pastTitleScreen().type(load("A.BAT") + quit);
    EXPECT_TRUE(harness.run());
    EXPECT_FALSE(harness.result.unhandledError);
    EXPECT_TRUE(dialogs.firstLines.empty());
}

TEST(Quit, AsksAboutAnEditedDocument) {
    struct Case {
        const char* title;
        std::string answer;
        std::string saved;
    };
    // X is typed over the first letter, so a saved file reads XCHO A and an unsaved one still ECHO
    // A.
    for (const Case& c : {Case{"n ends without saving", "n", "ECHO A\r\n"}, Case{"N as well", "N", "ECHO A\r\n"},
                          Case{"y saves, then ends", "y", "XCHO A\r\n"}, Case{"Y as well", "Y", "XCHO A\r\n"}}) {
        SCOPED_TRACE(c.title);
        ProgramHarness harness;
        writeFile(harness.driveC / "A.BAT", "ECHO A\r\n");
        DialogLog dialogs;
        dialogs.watch(harness);
        harness.pastTitleScreen().type(load("C:\\A.BAT") + edit({"X"}) + quit + std::vector<std::string>{c.answer});
        EXPECT_TRUE(harness.run());
        EXPECT_FALSE(harness.result.unhandledError);
        EXPECT_EQ(dialogs.firstLines, std::vector<std::string>{"C:\\A.BAT Has been edited."});
        // The program has ended by now, so the question is looked for in the last screen that the
        // keyboard was given.
        EXPECT_EQ(trimmedRow(harness.keyboard.lastPresented(), 13), at27("EXIT?"));
        EXPECT_EQ(readFile(harness.driveC / "A.BAT"), c.saved);
    }
}

TEST(Quit, AsksAfterADocumentIsLoadedOverAnEditedOne) {
    ProgramHarness harness;
    writeFile(harness.driveC / "A.BAT", "ECHO A\r\n");
    // The "n" declines to save the first document. Its edits still count after A.BAT is loaded, so
    // Quit asks, and under the name of the document now open.
    harness.pastTitleScreen().type(edit({"X"}) + load("A.BAT") + std::vector<std::string>{"n"} + quit);
    ASSERT_FALSE(harness.run()) << "waits for the answer";
    EXPECT_EQ(trimmedRow(harness.screen(), 11), at27("A.BAT Has been edited."));
    EXPECT_EQ(trimmedRow(harness.screen(), 15), at27("               Y/N"));
}

// Yes to Quit, and the save fails: the main screen, the edits still
// unsaved. Quit asks again; a later save that succeeds ends the program.
TEST(Quit, AfterAFailedSaveTheNextSuccessfulSaveEndsTheProgram) {
    // The first round goes from the failed save straight to a New name that works. The second
    // answers yes to Quit once more, fails on the same name again, and then does so.
    for (const bool quitAgain : {false, true}) {
        SCOPED_TRACE(quitAgain ? "Quit, asked again, y" : "Save, New name");
        ProgramHarness harness;
        DialogLog dialogs;
        dialogs.watch(harness);
        // The New name fails (no such directory) and stays the name.
        std::vector<std::string> keys = edit({"X"}) + saveAs("C:\\NODIR\\A.BAT") + std::vector<std::string>{"k"} +
                                        quit + std::vector<std::string>{"y", "k"};
        // What one Quit answered yes brings up while the name is bad: its question, then the write
        // error.
        const std::vector<std::string> quitFails = {"C:\\NODIR\\A.BAT Has been edited.", writeErrorTitle};
        std::vector<std::string> expectedDialogs = std::vector<std::string>{writeErrorTitle} + quitFails;
        if (quitAgain) {
            // Still unsaved: asked again, and yes tries the same name again.
            keys = keys + quit + std::vector<std::string>{"y", "k"} + saveAs("GOOD.BAT");
            expectedDialogs = expectedDialogs + quitFails;
        } else {
            keys = keys + saveAs("GOOD.BAT");
        }
        harness.pastTitleScreen().type(keys);
        // No Quit follows the final save. The earlier yes is still in force after its save failed,
        // so the first save that succeeds ends the program.
        EXPECT_TRUE(harness.run()) << harness.dump();
        EXPECT_EQ(dialogs.firstLines, expectedDialogs);
        EXPECT_EQ(readFile(harness.driveC / "GOOD.BAT"), "X\r\n");
        EXPECT_FALSE(harness.program.state.modified);
    }
}

// Before a load replaces an edited document, the user is asked whether to
// save it, under its own name (not the one about to be loaded); Esc in the
// field, or a document not edited, asks nothing.
TEST(SaveBeforeLoad, AsksAboutTheEditedDocumentUnderItsOwnName) {
    const std::vector<std::string> configSys = {"f", "c"};
    struct Case {
        const char* title;
        std::vector<std::string> keys;
        std::vector<std::string> dialogs;  // first lines, in order
        std::string untitledBat;           // UNTITLED.BAT afterwards
        std::string line3;                 // the document's first line afterwards
        bool modified;
    };
    const std::string asked = "UNTITLED.BAT Has been edited.";
    const std::string offer = "Before you modify C:\\CONFIG.SYS";
    // In typed("yn") and typed("nn") the first letter answers whether to save, and the second
    // declines the backup offer that Config.sys makes before it loads. In the second row the load
    // goes ahead with the modified mark kept, although the lines are now those of the file.
    const Case cases[] = {
        {"Config.sys, yes: saved, then the backup offer and the load", edit({"X"}) + configSys + typed("yn"),
         {asked, offer}, "X\r\n", "FILES=30", false},
        {"Config.sys, no: loaded, still counted as edited", edit({"X"}) + configSys + typed("nn"), {asked, offer},
         "<missing>", "FILES=30", true},
        {"Other files, yes, after Enter", edit({"X"}) + load("A.BAT") + typed("y"), {asked}, "X\r\n", "ECHO A", false},
        {"Other files, Esc in the field: nothing asked",
         edit({"X"}) + std::vector<std::string>{"f", "o", "A", escape}, {}, "<missing>", "X", true},
        {"not edited: nothing asked", load("A.BAT"), {}, "<missing>", "ECHO A", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ProgramHarness harness;
        writeFile(harness.driveC / "CONFIG.SYS", "FILES=30\r\n");
        writeFile(harness.driveC / "A.BAT", "ECHO A\r\n");
        DialogLog dialogs;
        std::vector<std::string> question;
        dialogs.watch(harness);
        // Keeps the hook that DialogLog installed. The one set next calls it first; without that
        // call the log would get no more dialogs from ordinary waits.
        const auto noteDialog = harness.keyboard.onWait;
        harness.keyboard.onWait = [&] {
            noteDialog();
            // Rows 11 to 15 are copied the first time the question is up, and later waits leave
            // that copy alone.
            if (trimmedRow(harness.screen(), 11) == at27(asked) && question.empty())
                for (int row = 11; row <= 15; ++row) question.push_back(trimmedRow(harness.screen(), row));
        };
        harness.pastTitleScreen().type(c.keys);
        ASSERT_FALSE(harness.run());
        EXPECT_TRUE(harness.keyboard.scriptDone());
        EXPECT_EQ(dialogs.firstLines, c.dialogs);
        // In this table an expected dialog implies the save question, so the captured text is
        // checked in full; the other rows expect no dialog.
        if (!c.dialogs.empty()) {
            EXPECT_EQ(question, (std::vector<std::string>{at27(asked), at27("Would you like to save it before"),
                                                          at27("LOADING ANOTHER FILE?"), "", at27("               Y/N")}));
        }
        // Saving goes under the old document's name, so UNTITLED.BAT shows whether the save took
        // place, whichever file is loaded next.
        EXPECT_EQ(readFile(harness.driveC / "UNTITLED.BAT"), c.untitledBat);
        EXPECT_EQ(harness.program.buffer.line(3), c.line3);
        EXPECT_EQ(harness.program.state.modified, c.modified);
    }
}

// A save before a load that does not happen abandons the load: a save that
// fails (the write-error message), or one answered no where it would write
// over a file. The document stays as it was, under its own name.
TEST(SaveBeforeLoad, ASaveThatDoesNotHappenAbandonsTheLoad) {
    // `before` leaves unsaved edits under `ownName`; A.BAT is then loaded over them, and `answers`
    // make the save not happen.
    struct Case {
        const char* title;
        std::vector<std::string> before;  // leaves the document edited, named `ownName`
        std::string ownName;
        std::vector<std::string> answers;
        std::vector<std::string> dialogs;
        int beeps;
    };
    // In the first row New name fails once and keeps the bad name, so the yes before the load
    // fails on it again: two error messages and two bells. In the second the document is untitled
    // but UNTITLED.BAT was not loaded or saved by it, so the program asks, and the no rings no
    // bell.
    const Case cases[] = {
        {"the save fails", edit({"X"}) + saveAs("C:\\NODIR\\A.BAT") + std::vector<std::string>{"k"},
         "C:\\NODIR\\A.BAT", {"y", "k"},
         {writeErrorTitle, "C:\\NODIR\\A.BAT Has been edited.", writeErrorTitle}, 2},
        {"no to writing over a file not the document's", edit({"X"}), "UNTITLED.BAT", {"y", "n"},
         {"UNTITLED.BAT Has been edited.", "UNTITLED.BAT exists"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ProgramHarness harness;
        writeFile(harness.driveC / "A.BAT", "ECHO A\r\n");
        writeFile(harness.driveC / "UNTITLED.BAT", "SOMEONE ELSE'S\r\n");
        DialogLog dialogs;
        dialogs.watch(harness);
        // The load has to come between the edits and the answers, since it is what brings up the
        // question.
        harness.pastTitleScreen().type(c.before + load("A.BAT") + c.answers);
        ASSERT_FALSE(harness.run());
        EXPECT_TRUE(harness.keyboard.scriptDone());
        EXPECT_EQ(dialogs.firstLines, c.dialogs);
        EXPECT_EQ(harness.keyboard.beeps(), c.beeps);
        EXPECT_EQ(harness.program.state.fileName, c.ownName);
        // A.BAT holds ECHO A, so an X here shows that the load was given up and not merely put
        // off.
        EXPECT_EQ(harness.program.buffer.line(3), "X") << "not loaded";
        EXPECT_EQ(trimmedRow(harness.screen(), 3), "X") << harness.dump();
        EXPECT_TRUE(harness.program.state.modified);
        EXPECT_EQ(readFile(harness.driveC / "UNTITLED.BAT"), "SOMEONE ELSE'S\r\n");
    }
}

// Quit's yes leaves `quitAfterSave` set when its save fails; the save
// before a load still does not end the program.
TEST(SaveBeforeLoad, NeverEndsTheProgram) {
    ProgramHarness harness;
    writeFile(harness.driveC / "A.BAT", "ECHO A\r\n");
    // Sets by hand what a failed save after Quit leaves behind, without typing that whole session.
    harness.program.state.quitAfterSave = true;
    harness.pastTitleScreen().type(edit({"X"}) + load("A.BAT") + std::vector<std::string>{"y"});
    // The save succeeds with the flag set, which would end the program if it were a save from the
    // Save menu. Here the load goes on instead.
    EXPECT_FALSE(harness.run()) << "still running, at the menu bar";
    EXPECT_EQ(readFile(harness.driveC / "UNTITLED.BAT"), "X\r\n");
    EXPECT_EQ(harness.program.buffer.line(3), "ECHO A");
    EXPECT_EQ(harness.program.state.fileName, "A.BAT");
}

// A save under the name the document was loaded from finds the file as it
// was then, or asks before writing over what another program put there. A
// file that has gone is created without a question.
TEST(SaveOverUnseen, AFileChangedByAnotherProgramIsWrittenOverOnlyOnYes) {
    struct Case {
        const char* title;
        std::function<void(const std::filesystem::path&)> meanwhile;  // done to CONFIG.SYS after the load
        std::string answer;        // "": no question
        std::string afterwards;    // CONFIG.SYS at the end
    };
    // `edited` is the loaded FILES=30 with X typed over its F.
    const std::string other = "OTHER\r\n", edited = "XILES=30\r\n";
    // Writes a second file and renames it over CONFIG.SYS, so the name now belongs to a different
    // file, as when a program saves through a temporary one.
    const auto replaced = [&](const std::filesystem::path& file) {
        writeFile(file.parent_path() / "n", other);
        std::filesystem::rename(file.parent_path() / "n", file);
    };
    // FILES=31 is as long as FILES=30, so the size gives nothing away and the change has to be
    // noticed by other means, such as the time of writing.
    const auto rewritten = [&](const std::filesystem::path& file) { writeFile(file, "FILES=31\r\n"); };
    const Case cases[] = {
        {"unchanged: no question", [](const std::filesystem::path&) {}, "", edited},
        {"replaced, yes", replaced, "y", edited},
        {"replaced, no", replaced, "n", other},
        {"written in place, same size: no", rewritten, "n", "FILES=31\r\n"},
        {"removed: created without a question", [](const std::filesystem::path& file) { std::filesystem::remove(file); },
         "", edited},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ProgramHarness harness;
        const auto file = harness.driveC / "CONFIG.SYS";
        writeFile(file, "FILES=30\r\n");
        // Written long ago, so that a rewrite in place gets another time.
        const struct timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
        // Must run before the load, which is when the program sees the file's state.
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), longAgo, 0), 0);
        std::vector<std::string> question;
        // The hook runs at each wait; this flag lets the other program act once, so it cannot
        // touch the file again after the save.
        bool changed = false;
        harness.keyboard.onWait = [&] {
            // While the Save list is open, another program has its turn.
            if (harness.program.state.activeMenu == 3 && !changed) {
                c.meanwhile(file);
                changed = true;
            }
            // Returns unless the question is on the screen and has not been copied yet, so its
            // rows are taken once.
            if (trimmedRow(harness.screen(), 11) != at27("C:\\CONFIG.SYS was changed") || !question.empty()) return;
            for (int row = 11; row <= 15; ++row) question.push_back(trimmedRow(harness.screen(), row));
        };
        harness.pastTitleScreen().type(load("C:\\CONFIG.SYS") + edit({"X"}) + saveCurrent);
        // Where no question is expected no key is typed; a question that came up all the same
        // would leave the save undone and fail the checks below.
        if (!c.answer.empty()) harness.type({c.answer});
        ASSERT_FALSE(harness.run());
        EXPECT_TRUE(harness.keyboard.scriptDone());
        if (c.answer.empty()) {
            EXPECT_TRUE(question.empty());
        } else {
            EXPECT_EQ(question, (std::vector<std::string>{at27("C:\\CONFIG.SYS was changed"),
                                                          at27("by another program since it was"),
                                                          at27("loaded. Save over it anyway?"), "",
                                                          at27("               Y/N")}));
        }
        EXPECT_EQ(readFile(file), c.afterwards);
        // With yes, or with no question at all, the save took place and the mark is cleared.
        EXPECT_EQ(harness.program.state.modified, c.answer == "n") << "a no leaves the edits unsaved";
        EXPECT_EQ(trimmedRow(harness.screen(), 11), "") << "the main screen";
    }
}

// A save onto an existing file that the document was neither loaded from nor
// last saved to asks first; no writes nothing and keeps the typed name, so a
// later Save, Current name asks again.
TEST(SaveOverUnseen, AnExistingFileNotTheDocumentsIsWrittenOverOnlyOnYes) {
    struct Case {
        const char* title;
        std::vector<std::string> keys;  // after A.BAT is loaded and edited
        std::vector<std::string> dialogs;
        std::string bBat;
        bool modified;
    };
    const std::string bExists = "C:\\B.BAT exists";
    // A yes makes B.BAT the document's own file: the next save, after Y is typed over the X, asks
    // nothing and leaves YCHO A. A no changes just the name, so Current name meets the same
    // question. The path through DOS and ".." leads back to the loaded A.BAT and counts as the
    // document's file.
    const Case cases[] = {
        {"New name onto a file, yes", saveAs("C:\\B.BAT") + typed("y"), {bExists}, "XCHO A\r\n", false},
        {"New name onto a file, no", saveAs("C:\\B.BAT") + typed("n"), {bExists}, "ECHO B\r\n", true},
        {"then Current name asks again", saveAs("C:\\B.BAT") + typed("n") + saveCurrent + typed("n"),
         {bExists, bExists}, "ECHO B\r\n", true},
        {"once saved there, no more questions", saveAs("C:\\B.BAT") + typed("y") + edit({"Y"}) + saveCurrent,
         {bExists}, "YCHO A\r\n", false},
        {"the loaded file by another spelling", saveAs("c:\\dos\\..\\a.bat"), {}, "ECHO B\r\n", false},
        {"a new file", saveAs("C:\\NEW.BAT"), {}, "ECHO B\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ProgramHarness harness;
        // Gives the path c:\dos\..\a.bat a real directory to pass through.
        std::filesystem::create_directory(harness.driveC / "DOS");
        writeFile(harness.driveC / "A.BAT", "ECHO A\r\n");
        writeFile(harness.driveC / "B.BAT", "ECHO B\r\n");
        DialogLog dialogs;
        dialogs.watch(harness);
        std::vector<std::string> question;
        const auto noteDialog = harness.keyboard.onWait;
        // Wraps DialogLog's hook, so the log keeps its order of dialogs while the full text of the
        // first question is copied too.
        harness.keyboard.onWait = [&] {
            noteDialog();
            if (trimmedRow(harness.screen(), 11) == at27(bExists) && question.empty())
                for (int row = 11; row <= 15; ++row) question.push_back(trimmedRow(harness.screen(), row));
        };
        harness.pastTitleScreen().type(load("A.BAT") + edit({"X"}) + c.keys);
        ASSERT_FALSE(harness.run());
        EXPECT_TRUE(harness.keyboard.scriptDone());
        EXPECT_EQ(dialogs.firstLines, c.dialogs);
        if (!c.dialogs.empty()) {
            EXPECT_EQ(question, (std::vector<std::string>{at27(bExists), at27("already. Would you like to save"),
                                                          at27("over it?"), "", at27("               Y/N")}));
        }
        // B.BAT keeps ECHO B in the rows that save elsewhere, which shows that those saves did not
        // touch it.
        EXPECT_EQ(readFile(harness.driveC / "B.BAT"), c.bBat);
        EXPECT_EQ(harness.program.state.modified, c.modified);
    }
}

// Quit's save answered no at the question abandons the end of the program:
// it goes on, and a later save does not end it either.
TEST(SaveOverUnseen, NoToQuitsSaveKeepsTheProgramRunning) {
    ProgramHarness harness;
    writeFile(harness.driveC / "UNTITLED.BAT", "SOMEONE ELSE'S\r\n");
    // "y" accepts Quit's save and "n" refuses to write over UNTITLED.BAT. The save to NEW.BAT then
    // succeeds, and would end the program if the Quit were still pending.
    harness.pastTitleScreen().type(edit({"X"}) + quit + typed("yn") + saveAs("C:\\NEW.BAT"));
    EXPECT_FALSE(harness.run()) << "still running";
    EXPECT_EQ(readFile(harness.driveC / "UNTITLED.BAT"), "SOMEONE ELSE'S\r\n");
    EXPECT_EQ(readFile(harness.driveC / "NEW.BAT"), "X\r\n");
    // A refusal clears the flag, unlike a save that failed, which leaves it set for the next one.
    EXPECT_FALSE(harness.program.state.quitAfterSave);
}

// A drive with no room left, in a mount namespace of this test's own (root).
struct FullDisk : ::testing::Test {
    // Stays empty until a mount has succeeded, so TearDown unmounts nothing when the set-up
    // stopped early.
    std::filesystem::path mountPoint;
    void SetUp() override {
        // Gives the process its own copy of the mount table. It needs root privileges, and without
        // them the test stops here with the reason.
        ASSERT_EQ(::unshare(CLONE_NEWNS), 0) << "this test needs root: " << std::strerror(errno);
        // A new namespace can still pass mounts on to the one it was copied from. Making the whole
        // tree private stops that, and it has to happen before the first mount.
        ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
    }
    void TearDown() override {
        // The lazy unmount detaches the file system at once, even where something in it is still
        // in use.
        if (!mountPoint.empty()) ::umount2(mountPoint.c_str(), MNT_DETACH);
    }
    void mountFull(const std::filesystem::path& at) {
        std::filesystem::create_directories(at);
        ASSERT_EQ(::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=64k"), 0) << std::strerror(errno);
        mountPoint = at;
        // Written before the filler, while there is still room for it; this is the old content
        // that the failed save must not harm.
        writeFile(at / "CONFIG.SYS", "OLD\r\n");
        std::ofstream filler(at / "FILLER", std::ios::binary);
        const std::string block(4096, 'f');
        // Up to 64 blocks of 4096 bytes are 256 KiB, four times the 64 KiB of the mount, so the
        // disk is full before the loop runs out. It stops early once a write fails.
        for (int i = 0; i < 64 && filler; ++i) filler.write(block.data(), block.size());
    }
};

TEST_F(FullDisk, ASaveThatDoesNotFitLeavesTheOldFileWhole) {
    ProgramHarness harness;
    mountFull(harness.driveC / "FULL");
    // The 80 letters make a line of 82 bytes with its line end, far more than the five bytes of
    // the old file. "k" ends the error message, and Quit then asks.
    harness.pastTitleScreen().type(load("FULL\\CONFIG.SYS") + edit(typed(std::string(80, 'N'))) + saveCurrent +
                                   std::vector<std::string>{"k"} + quit);
    ASSERT_FALSE(harness.run());
    EXPECT_EQ(harness.keyboard.beeps(), 1);
    EXPECT_EQ(readFile(harness.driveC / "FULL" / "CONFIG.SYS"), "OLD\r\n");
    // The listing shows that no temporary file of the failed save is left on the full disk.
    EXPECT_EQ(entriesOf(harness.driveC / "FULL"), (std::set<std::string>{"CONFIG.SYS", "FILLER"}));
    EXPECT_TRUE(harness.program.state.modified);
    EXPECT_EQ(trimmedRow(harness.screen(), 11), at27("FULL\\CONFIG.SYS Has been edited.")) << harness.dump();
}

}  // namespace
}  // namespace kalventor
