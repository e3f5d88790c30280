// The built program in a real terminal: tmux at 80 x 25, keys typed, the
// screen read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "screen_text.h"
#include "host_files.h"
#include "temp_dir.h"
#include "tmux_session.h"

namespace kalventor {
namespace {

using testing::readFile;
using testing::writeFile;
using namespace std::chrono_literals;
using testing::coloursAt;
using testing::Colours;
using testing::TempDir;
using testing::TmuxSession;

// Starts the program directly, on an empty drive and with no set-up script. The program is already
// running when a test puts files on the drive, which works because a test writes them before the
// keys that load them.
struct ProgramInTmux {
    // Static so that it can serve the initializer of `session` below, and so that the Undo and
    // Print test can add to these options for a session of its own.
    static TmuxSession::Options onDrive(const TempDir& driveC) {
        TmuxSession::Options options;
        options.environment = {{"KALVENTOR_DRIVE_C", driveC.path()}};
        return options;
    }

    // Must stay ahead of `session`, whose initializer reads its path; it also outlives the
    // session, since members are destroyed in reverse.
    TempDir driveC;
    TmuxSession session{{KALVENTOR_PATH}, onDrive(driveC)};

    // Past the title screen, at the menu bar of the main screen.
    void toMainScreen() {
        ASSERT_TRUE(session.waitForText(23, 27, " press any key to continue ")) << session.dump();
        session.sendKeys({"x"});
        ASSERT_TRUE(session.waitForText(2, 46, "UNTITLED.BAT")) << session.dump();
    }

    // An edited document is not saved: the question before the end is
    // answered no.
    void quitAndCheckTheTerminalIsGivenBack(bool edited = false) {
        // Call it at the menu bar, with `edited` true if the document has unsaved changes. The
        // flag is itself a check: if the program asks when it should not, no answer is sent, and
        // the wait for the exit runs out after five seconds.
        session.sendKeys({"f", "q"});
        if (edited) {
            ASSERT_TRUE(session.waitForText(13, 27, "EXIT?")) << session.dump();
            session.sendKeys({"n"});
        }
        const auto exit = session.waitForExit(5s);
        ASSERT_TRUE(exit) << session.dump();
        EXPECT_EQ(exit->exitCode, 0);
        // Polled, because tmux may still be working through the program's last output after the
        // process has ended.
        EXPECT_TRUE(session.waitUntil([&] {
            const auto cursor = session.cursor();
            return !cursor.alternateScreen && cursor.visible;
        })) << "the terminal was not given back";
    }
};

TEST(ProgramInTerminal, TitleScreenMainScreenAndTheFileList) {
    ProgramInTmux program;
    TmuxSession& s = program.session;
    ASSERT_TRUE(s.waitForText(11, 30, "+/- KALVENTOR +/- ")) << s.dump();
    EXPECT_TRUE(s.waitForText(13, 36, "Version 1.0 "));
    // Colours are the foreground, then the background, in PC numbers. Columns 38 and 39 together
    // fix the left edge of the title's band: black on one side, light grey on the other.
    EXPECT_EQ(coloursAt(s.screen(), 5, 39), (Colours{1, 7}));
    EXPECT_EQ(coloursAt(s.screen(), 5, 38), (Colours{7, 0}));
    ASSERT_NO_FATAL_FAILURE(program.toMainScreen());

    // One snapshot serves all the checks below, so they describe the same moment.
    const Screen main = s.screen();
    EXPECT_EQ(testing::textAt(main, 1, 5, 32), "  File    Edit    Save    Help  ");
    EXPECT_EQ(testing::textAt(main, 1, 44, 17), "+/- KALVENTOR +/-");
    // The File item is highlighted, bright white on red, while column 15, the E of Edit, keeps the
    // plain colours.
    EXPECT_EQ(coloursAt(main, 1, 5), (Colours{15, 4}));
    EXPECT_EQ(coloursAt(main, 1, 15), (Colours{7, 0}));
    EXPECT_EQ(coloursAt(main, 2, 46), (Colours{4, 7}));

    // Byte 0xC4 is code page 437's horizontal line, here part of the list's frame at row 10. The
    // two Downs bring the highlight to row 5, and since the list may be drawn before they are
    // handled, the colour is waited for separately.
    s.sendKeys({"f", "Down", "Down"});
    ASSERT_TRUE(s.waitForText(10, 1, std::string(16, '\xc4'))) << s.dump();
    ASSERT_TRUE(s.waitUntil([&] { return coloursAt(s.screen(), 5, 2) == Colours{15, 4}; })) << s.dump();
    EXPECT_EQ(testing::textAt(s.screen(), 5, 2, 14), " Other files  ");
    EXPECT_EQ(coloursAt(s.screen(), 3, 3), (Colours{7, 0})) << "the key-letter box";

    s.sendKeys({"Escape"});
    ASSERT_TRUE(s.waitForText(10, 1, std::string(16, ' '))) << s.dump();
    EXPECT_TRUE(s.waitForText(3, 1, "   "));
    program.quitAndCheckTheTerminalIsGivenBack();
}

TEST(ProgramInTerminal, TheTitleScreenGivesWayByItselfAfterEightSeconds) {
    ProgramInTmux program;
    TmuxSession& s = program.session;
    ASSERT_TRUE(s.waitForText(23, 27, " press any key to continue ")) << s.dump();
    // No key is sent. The first wait has to run out, so the title stands for at least six seconds;
    // the second allows six more, which puts the eight between them.
    EXPECT_FALSE(s.waitForText(2, 46, "UNTITLED.BAT", 6s)) << "gone too early";
    EXPECT_TRUE(s.waitForText(2, 46, "UNTITLED.BAT", 6s)) << s.dump();
}

TEST(ProgramInTerminal, EditingInBothModesScrollingAndLeaving) {
    ProgramInTmux program;
    TmuxSession& s = program.session;
    ASSERT_NO_FATAL_FAILURE(program.toMainScreen());

    s.sendKeys({"e"});
    s.sendText("hello");
    s.sendKeys({"Enter"});
    s.sendText("world");
    ASSERT_TRUE(s.waitForText(4, 1, "world")) << s.dump();
    EXPECT_TRUE(s.waitForText(3, 1, "hello"));
    auto cursor = s.cursor();
    // "world" fills columns 1 to 5 of the second line, so the cursor waits in column 6 of row 4.
    EXPECT_EQ(cursor.row, 4);
    EXPECT_EQ(cursor.column, 6);
    EXPECT_TRUE(cursor.visible);

    s.sendKeys({"IC"});  // Ins
    ASSERT_TRUE(s.waitForText(1, 66, "Insert ON")) << s.dump();
    // In insert mode "new " moves "world" to the right. After the second Insert key, typing
    // replaces again, and "N" takes the place of "n".
    s.sendKeys({"Home"});
    s.sendText("new ");
    ASSERT_TRUE(s.waitForText(4, 1, "new world")) << s.dump();
    s.sendKeys({"IC"});
    // Nine blanks cover just the length of "Insert ON", so the mode's label must have been wiped.
    ASSERT_TRUE(s.waitForText(1, 66, "         ")) << s.dump();
    s.sendKeys({"Home"});
    s.sendText("N");
    ASSERT_TRUE(s.waitForText(4, 1, "New world")) << s.dump();

    // Down past row 24 scrolls: line 4 reaches the top row 21 keys later.
    std::vector<std::string> downs(21, "Down");
    // The cursor starts in row 4, so 20 keys bring it to row 24 and the 21st scrolls by one line.
    // That leaves the second line of the text, "New world", at the top in row 3.
    s.sendKeys(downs);
    ASSERT_TRUE(s.waitForText(3, 1, "New world")) << s.dump();
    EXPECT_TRUE(s.waitUntil([&] { return s.cursor().row == 24; })) << s.dump();

    s.sendKeys({"Escape"});
    ASSERT_TRUE(s.waitUntil([&] { return !s.cursor().visible; })) << s.dump();
    EXPECT_TRUE(s.waitForText(3, 1, "New world")) << "the menu bar keeps the scroll position";
    program.quitAndCheckTheTerminalIsGivenBack(true);
}

// The typical run: F, C, the backup offer answered Y, the file shown, E,
// typing, Esc, S, C, F, Q; the files on disk byte for byte.
TEST(ProgramInTerminal, TheTypicalRunBacksUpEditsAndSavesConfigSys) {
    ProgramInTmux program;
    const std::string original = "DEVICE=C:\\DOS\\HIMEM.SYS\r\nFILES=30\r\n\r\nBUFFERS=20\r\n";
    // Binary mode keeps the CR LF pairs as they are, and the temporary stream closes at the end of
    // the statement, so the file is complete before a key is sent.
    std::ofstream(program.driveC / "CONFIG.SYS", std::ios::binary) << original;
    TmuxSession& s = program.session;
    ASSERT_NO_FATAL_FAILURE(program.toMainScreen());

    s.sendKeys({"f", "c"});
    ASSERT_TRUE(s.waitForText(11, 27, "Before you modify C:\\CONFIG.SYS")) << s.dump();
    EXPECT_TRUE(s.waitForText(13, 27, "C:\\CONFIG.OLD for future use?"));
    s.sendKeys({"y"});
    ASSERT_TRUE(s.waitForText(11, 27, "     COPY PROCEEDURE COMPLETE!")) << s.dump();
    // Read after the message is up: by the time the program reports the copy, CONFIG.OLD must hold
    // the whole of the old text.
    EXPECT_EQ(readFile(program.driveC / "CONFIG.OLD"), original);
    s.sendKeys({"x"});
    ASSERT_TRUE(s.waitForText(3, 1, "DEVICE=C:\\DOS\\HIMEM.SYS")) << s.dump();
    EXPECT_TRUE(s.waitForText(4, 1, "FILES=30"));
    EXPECT_TRUE(s.waitForText(2, 44, " C:\\CONFIG.SYS "));

    // Down and End lead to the end of "FILES=30", where the "0" makes it 300.
    s.sendKeys({"e", "Down", "End"});
    s.sendText("0");
    ASSERT_TRUE(s.waitForText(4, 1, "FILES=300")) << s.dump();
    s.sendKeys({"Escape"});
    ASSERT_TRUE(s.waitUntil([&] { return !s.cursor().visible; })) << s.dump();
    s.sendKeys({"s", "c"});
    // The wait is for a change and not for the right text, so a wrong save fails in the comparison
    // below, which prints both texts.
    ASSERT_TRUE(s.waitUntil([&] { return readFile(program.driveC / "CONFIG.SYS") != original; })) << s.dump();
    EXPECT_EQ(readFile(program.driveC / "CONFIG.SYS"),
              "DEVICE=C:\\DOS\\HIMEM.SYS\r\nFILES=300\r\nBUFFERS=20\r\n")
        << "the blank line is not written";
    // The save must leave the backup alone, or the user would have nothing to go back to.
    EXPECT_EQ(readFile(program.driveC / "CONFIG.OLD"), original);
    program.quitAndCheckTheTerminalIsGivenBack();
}

// Edits typed into an untitled document, then F, A: the program asks to save
// them before it loads, and yes writes them. The backup offer's COPY then
// fails (AUTOEXEC.OLD is a directory, so the copy lands inside it), and the
// user is told that no backup exists before the file is shown.
TEST(ProgramInTerminal, EditsAreOfferedASaveBeforeALoadAndAFailedBackupSaysSo) {
    ProgramInTmux program;
    const std::string autoexec = "@ECHO OFF\r\nPATH C:\\DOS\r\n";
    writeFile(program.driveC / "AUTOEXEC.BAT", autoexec);
    // The directory takes the name that the backup needs, so a file called AUTOEXEC.OLD cannot
    // come about.
    std::filesystem::create_directory(program.driveC / "AUTOEXEC.OLD");
    TmuxSession& s = program.session;
    ASSERT_NO_FATAL_FAILURE(program.toMainScreen());

    s.sendKeys({"e"});
    s.sendText("REM MINE");
    s.sendKeys({"Escape"});
    ASSERT_TRUE(s.waitUntil([&] { return !s.cursor().visible; })) << s.dump();
    s.sendKeys({"f", "a"});
    ASSERT_TRUE(s.waitForText(11, 27, "UNTITLED.BAT Has been edited.")) << s.dump();
    EXPECT_TRUE(s.waitForText(12, 27, "Would you like to save it before"));
    EXPECT_TRUE(s.waitForText(13, 27, "LOADING ANOTHER FILE?"));
    s.sendKeys({"y"});
    ASSERT_TRUE(s.waitForText(11, 27, "Before you modify C:\\AUTOEXEC.BAT")) << s.dump();
    // The offer of a backup comes after the answer has been carried out, so the edits are already
    // on disk here.
    EXPECT_EQ(readFile(program.driveC / "UNTITLED.BAT"), "REM MINE\r\n");

    s.sendKeys({"y"});
    ASSERT_TRUE(s.waitForText(11, 27, "   THE COPY HAS FAILED.")) << s.dump();
    EXPECT_TRUE(s.waitForText(12, 27, "C:\\AUTOEXEC.OLD is not"));
    EXPECT_TRUE(s.waitForText(13, 27, "a copy of C:\\AUTOEXEC.BAT"));
    EXPECT_TRUE(s.waitForText(15, 27, "    [press any key to continue]"));
    // The failed copy does not stop the load: after the notice the file is shown, and its bytes on
    // disk are unchanged.
    s.sendKeys({"x"});
    ASSERT_TRUE(s.waitForText(3, 1, "@ECHO OFF")) << s.dump();
    EXPECT_TRUE(s.waitForText(2, 44, " C:\\AUTOEXEC.BAT "));
    EXPECT_EQ(readFile(program.driveC / "AUTOEXEC.BAT"), autoexec);
    // Saved before the load: Quit has nothing to ask.
    program.quitAndCheckTheTerminalIsGivenBack();
}

// Undo through the built-in command interpreter, Print to the printer file
// that KALVENTOR_LPT1 names, and the help pages, as the user meets them.
TEST(ProgramInTerminal, UndoPrintAndHelp) {
    // The printer file gets a directory of its own, away from the drive.
    TempDir driveC, port;
    {
        // The two files differ in their number, so a CONFIG.SYS of 20 shows that Undo copied the
        // old file over the current one.
        std::ofstream(driveC / "CONFIG.SYS", std::ios::binary) << "FILES=40\r\n";
        std::ofstream(driveC / "CONFIG.OLD", std::ios::binary) << "FILES=20\r\n";
    }
    TmuxSession::Options options = ProgramInTmux::onDrive(driveC);
    options.environment.emplace_back("KALVENTOR_LPT1", (port / "LPT1").string());
    options.environment.emplace_back("COMSPEC", "");
    TmuxSession s{{KALVENTOR_PATH}, options};
    ASSERT_TRUE(s.waitForText(23, 27, " press any key to continue ")) << s.dump();
    s.sendKeys({"x"});
    ASSERT_TRUE(s.waitForText(2, 46, "UNTITLED.BAT")) << s.dump();

    s.sendKeys({"f", "u"});
    ASSERT_TRUE(s.waitForText(11, 26, "      SELECT [A], [B], or [C]")) << s.dump();
    s.sendKeys({"a"});
    ASSERT_TRUE(s.waitForText(11, 27, "     COPY PROCEEDURE COMPLETE!")) << s.dump();
    EXPECT_EQ(readFile(driveC / "CONFIG.SYS"), "FILES=20\r\n");
    s.sendKeys({"x"});
    // Waits until the message box has been wiped, so that the E that follows is meant for the menu
    // bar.
    ASSERT_TRUE(s.waitForText(11, 27, "                              ")) << s.dump();

    s.sendKeys({"e"});
    s.sendText("ECHO HI");
    s.sendKeys({"Escape", "f", "p"});
    // The document has no file yet: Print takes its text from the editor and writes the line with
    // CR LF.
    EXPECT_TRUE(s.waitUntil([&] { return readFile(port / "LPT1") == "ECHO HI\r\n"; })) << readFile(port / "LPT1");

    s.sendKeys({"h", "g"});
    ASSERT_TRUE(s.waitForText(2, 25, "H E L P - GENERAL - H E L P")) << s.dump();
    // The foot of the page tells the two help pages apart: the first key turns to the last page,
    // the second leaves the help.
    EXPECT_TRUE(s.waitForText(24, 26, "press any key to continue "));
    s.sendKeys({"x"});
    ASSERT_TRUE(s.waitForText(24, 27, "PRESS ANY KEY TO EXIT HELP")) << s.dump();
    s.sendKeys({"x"});
    ASSERT_TRUE(s.waitForText(2, 46, "UNTITLED.BAT")) << s.dump();
    // The text typed before the help was opened must be back on the screen.
    EXPECT_TRUE(s.waitForText(3, 1, "ECHO HI"));
}

}  // namespace
}  // namespace kalventor
