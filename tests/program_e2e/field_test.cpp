// What real users and real machines do to the program, in a real terminal:
// pasting, resizing, quitting back to a shell, any byte in a file, a full
// disk, a read-only directory, a file removed under it, and a hang-up with
// unsaved edits. One scenario per path; the screen tests cover the rest.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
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
using testing::TempDir;
using testing::TmuxSession;

// The program on a C: drive of its own. `setUp`, when given, is a shell
// script run as root in a mount namespace of the program's own before it
// starts (with $C the drive's directory): mounts made there end with it.
struct Field {
    // Members are built in this order and destroyed in reverse: the directory exists before the
    // session's initializer seeds it and hands over its path, and the session is gone before the
    // directory is.
    TempDir driveC;
    TmuxSession session;

    // With no set-up the program is the terminal's own command. Otherwise `unshare -m` makes the
    // mount namespace, `private` keeps its mounts from spreading back to the host, and the shell
    // gets KALVENTOR_PATH as its $0. The `&&` stops the program from starting after a failed
    // set-up, and `exec` puts it in the shell's place, so its process id, exit code and ending
    // signal are the ones the session sees.
    static std::vector<std::string> command(const std::string& setUp) {
        if (setUp.empty()) return {KALVENTOR_PATH};
        return {"unshare", "-m", "--propagation", "private", "sh", "-c", setUp + " && exec \"$0\"", KALVENTOR_PATH};
    }
    // Static because it runs while `session` is still being built, and because the shell test
    // starts a session with these options and no Field. KALVENTOR_DRIVE_C is for the program, C
    // for the set-up scripts.
    static TmuxSession::Options options(const TempDir& driveC) {
        TmuxSession::Options options;
        options.environment = {{"KALVENTOR_DRIVE_C", driveC.path()}, {"C", driveC.path()}, {"COMSPEC", ""}};
        return options;
    }
    // The drive's files are made before the program starts.
    static std::vector<std::string> seeded(const TempDir& driveC, void (*seed)(const TempDir&), const std::string& setUp) {
        // The seed is a plain function pointer, so it gets the directory as its argument and can
        // capture nothing. It runs on the test's side, outside the mount namespace, and before the
        // set-up script that may copy or cover its files.
        if (seed) seed(driveC);
        return command(setUp);
    }
    // `seeded` makes the files as a side effect of working out the session's first argument. Both
    // arguments are complete before the session's constructor is entered, which is what puts the
    // files ahead of the program.
    explicit Field(const std::string& setUp = "", void (*seed)(const TempDir&) = nullptr)
        : session(seeded(driveC, seed, setUp), options(driveC)) {}

    // A failed ASSERT leaves just this helper, not the test that called it. Callers therefore wrap
    // the helpers that assert in ASSERT_NO_FATAL_FAILURE, or they would go on typing at the wrong
    // screen.
    void toMainScreen() {
        ASSERT_TRUE(session.waitForText(23, 27, " press any key to continue ")) << session.dump();
        session.sendKeys({"x"});
        ASSERT_TRUE(session.waitForText(1, 44, "+/- KALVENTOR +/-")) << session.dump();
    }
    // E at the main screen, then `text` typed on the document's first line.
    void typeInEditor(const std::string& text) {
        // Call it at the menu bar with an empty first line on show: the wait looks for the text at
        // row 3, column 1, where the document starts. Returning after the text is visible means
        // that later keys find it already in the document.
        session.sendKeys({"e"});
        session.sendText(text);
        ASSERT_TRUE(session.waitForText(3, 1, text)) << session.dump();
    }
    // File, Other files, the name, Enter.
    void load(const std::string& name) {
        // The name is typed after its prompt is up, so its letters cannot be taken as menu keys.
        // Nothing here waits for the file itself; callers wait for its first line at row 3.
        session.sendKeys({"f", "o"});
        ASSERT_TRUE(session.waitForText(2, 20, "FILE NAME:")) << session.dump();
        session.sendText(name);
        session.sendKeys({"Enter"});
    }
    // Start at the menu bar. The last wait takes an empty row 11 as the sign that the box is gone,
    // and row 11 is the document's ninth line, so this helper suits documents of up to eight
    // lines.
    void saveAndExpectTheWriteError() {
        session.sendKeys({"s", "c"});
        ASSERT_TRUE(session.waitForText(11, 27, "   UNABLE TO WRITE FILE TO DISK..")) << session.dump();
        session.sendKeys({"x"});
        ASSERT_TRUE(session.waitUntil([&] { return testing::trimmedRow(session.screen(), 11).empty(); })) << session.dump();
    }
};

// Fifty lines do not fit in the 22 text rows (3 to 24), so the paste has to scroll the view as
// well as keep its order.
TEST(RealWorld, AFiftyLinePasteIsTakenInOrderAndSavedAsPasted) {
    Field field;
    TmuxSession& s = field.session;
    ASSERT_NO_FATAL_FAILURE(field.toMainScreen());
    std::string pasted, expected;
    for (int n = 1; n <= 50; ++n) {
        std::string line = "REM line " + std::to_string(n) + " ";
        line += std::string(79 - line.size(), static_cast<char>('a' + n % 26));
        pasted += line + (n < 50 ? "\r" : "");
        expected += line + "\r\n";
    }
    s.sendKeys({"e"});
    // A visible cursor is the sign that the editor has taken over from the menu bar. A paste sent
    // sooner could reach the menu bar, where it does nothing.
    ASSERT_TRUE(s.waitUntil([&] { return s.cursor().visible; })) << s.dump();
    // ESC [200~ and ESC [201~ are the bracketed paste marks with which a terminal tells pasted
    // text from typed keys.
    s.sendBytes("\x1b[200~" + pasted + "\x1b[201~");
    ASSERT_TRUE(s.waitForText(24, 1, "REM line 50 ", 2s)) << s.dump();
    s.sendKeys({"Escape", "s", "c"});
    // The keys return at once and the save comes later, so the file is polled until it matches; on
    // a timeout its contents are printed.
    ASSERT_TRUE(s.waitUntil([&] { return readFile(field.driveC / "UNTITLED.BAT") == expected; }))
        << readFile(field.driveC / "UNTITLED.BAT");
}

// A paste is text, never commands: at the menu bar it does nothing (not F,
// Q, N: quit without saving), in the file-name field it is typed but does not
// enter the name.
TEST(RealWorld, APasteRunsNoCommand) {
    Field field;
    TmuxSession& s = field.session;
    ASSERT_NO_FATAL_FAILURE(field.toMainScreen());
    ASSERT_NO_FATAL_FAILURE(field.typeInEditor("my unsaved work"));
    s.sendKeys({"Escape"});
    // The cursor is hidden at the menu bar. Without this wait the paste could arrive while the
    // editor still has the keys and be typed into the document.
    ASSERT_TRUE(s.waitUntil([&] { return !s.cursor().visible; })) << s.dump();
    s.sendBytes("\x1b[200~fqn\x1b[201~");
    // The added "!" checks two things at once: the program still runs, and the line it goes on is
    // unchanged, with no "fqn" in it.
    s.sendKeys({"e", "End"});
    s.sendText("!");
    ASSERT_TRUE(s.waitForText(3, 1, "my unsaved work!")) << s.dump();

    s.sendKeys({"Escape", "s", "n"});
    ASSERT_TRUE(s.waitForText(2, 20, "FILE NAME:")) << s.dump();
    // The CR stands inside the paste marks, so it must not act as Enter; the typed Enter further
    // down does that.
    s.sendBytes("\x1b[200~SAVED.BAT\r\x1b[201~");
    ASSERT_TRUE(s.waitForText(2, 30, "SAVED.BAT")) << s.dump();
    // There is no screen change to wait for when nothing should happen, so the test allows a
    // wrongly entered name 200 ms to reach the disk. readFile gives "<missing>" for a file that is
    // not there.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(readFile(field.driveC / "SAVED.BAT"), "<missing>") << "the pasted line end entered the name";
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitUntil([&] { return readFile(field.driveC / "SAVED.BAT") == "my unsaved work!\r\n"; }))
        << readFile(field.driveC / "SAVED.BAT");
}

TEST(RealWorld, ATerminalMadeSmallAndLargeAgainKeepsTheEditorAndADialog) {
    Field field;
    TmuxSession& s = field.session;
    ASSERT_NO_FATAL_FAILURE(field.toMainScreen());
    ASSERT_NO_FATAL_FAILURE(field.typeInEditor("SET BLASTER=A220"));
    // The size goes back after a text with "80" has appeared, so the program has surely seen the
    // small terminal before it is enlarged.
    s.resize(60, 20);
    ASSERT_TRUE(s.waitForTextAnywhere("80")) << s.dump();
    s.resize(80, 25);
    ASSERT_TRUE(s.waitForText(3, 1, "SET BLASTER=A220")) << s.dump();
    // Typed with no key before it: the text joins the line's end only if the editor, its cursor
    // position and its mode came through both changes of size.
    s.sendText(" I5");
    ASSERT_TRUE(s.waitForText(3, 1, "SET BLASTER=A220 I5")) << s.dump();

    s.sendKeys({"Escape", "f", "q"});
    ASSERT_TRUE(s.waitForText(13, 27, "EXIT?")) << s.dump();
    // The same again with a question open. The dialog must be drawn anew at 80 x 25 and must still
    // take its answer.
    s.resize(40, 10);
    ASSERT_TRUE(s.waitForTextAnywhere("80")) << s.dump();
    s.resize(80, 25);
    ASSERT_TRUE(s.waitForText(11, 27, "UNTITLED.BAT Has been edited.")) << s.dump();
    // Yes saves under the name UNTITLED.BAT and then ends the program, so both the exit code and
    // the file are checked.
    s.sendKeys({"y"});
    const auto exit = s.waitForExit(5s);
    ASSERT_TRUE(exit) << s.dump();
    EXPECT_EQ(exit->exitCode, 0);
    EXPECT_EQ(readFile(field.driveC / "UNTITLED.BAT"), "SET BLASTER=A220 I5\r\n");
}

// A shell runs the program between two echo commands, as a user's prompt would. The program draws
// on the terminal's alternate screen, so afterwards the two echoed lines must stand next to each
// other.
TEST(RealWorld, QuitGivesTheShellItsScreenBack) {
    TempDir driveC;
    TmuxSession s({"sh", "-c", "echo 'C:\\> before'; \"$0\"; echo 'C:\\> after'", KALVENTOR_PATH},
                  Field::options(driveC));
    ASSERT_TRUE(s.waitForText(23, 27, " press any key to continue ")) << s.dump();
    s.sendKeys({"x"});
    ASSERT_TRUE(s.waitForText(2, 46, "UNTITLED.BAT")) << s.dump();
    s.sendKeys({"f", "q"});
    // The shell reaches its second echo once the program has ended, so this line also marks the
    // exit. `lines()` counts rows from 0, unlike waitForText, which counts from 1.
    ASSERT_TRUE(s.waitUntil([&] { return s.lines()[1].starts_with("C:\\> after"); })) << s.dump();
    const std::vector<std::string> lines = s.lines();
    EXPECT_TRUE(lines[0].starts_with("C:\\> before")) << s.dump();
    // From the third row down the screen must be blank: anything there would be a leftover of the
    // program's own drawing.
    for (std::size_t row = 2; row < lines.size(); ++row)
        EXPECT_EQ(lines[row].find_first_not_of(' '), std::string::npos) << "row " << row + 1 << ": " << lines[row];
    EXPECT_FALSE(s.cursor().alternateScreen);
    EXPECT_TRUE(s.cursor().visible);
}

TEST(RealWorld, EveryByteFrom32To255ShowsAsItsGlyphAndIsSavedBackUnchanged) {
    Field field;
    TmuxSession& s = field.session;
    std::string file;
    std::vector<std::string> lines;
    // Four lines of 56 codes start at 32, 88, 144 and 200; the last ends at 255, so the 224 codes
    // each appear once.
    for (int first = 32; first < 256; first += 56) {
        std::string line;
        for (int code = first; code < first + 56; ++code) line += static_cast<char>(code);
        lines.push_back(line);
        file += line + "\r\n";
    }
    writeFile(field.driveC / "GLYPHS.TXT", file);
    // The inode number tells a file replaced by a new one from a file written in place, which
    // keeps its number. The status starts zeroed, so a failed stat gives 0 and not a random value.
    const auto inodeOf = [&] {
        struct stat status {};
        ::stat((field.driveC / "GLYPHS.TXT").c_str(), &status);
        return status.st_ino;
    };
    const auto loadedInode = inodeOf();
    ASSERT_NO_FATAL_FAILURE(field.toMainScreen());
    field.load("GLYPHS.TXT");
    ASSERT_TRUE(s.waitForText(3, 1, lines[0])) << s.dump();
    // Line n stands at row 3 + n. The screen is read back as code page 437 bytes, which is why it
    // can be compared with the raw bytes of the file.
    for (std::size_t n = 0; n < lines.size(); ++n)
        EXPECT_EQ(testing::textAt(s.screen(), 3 + static_cast<int>(n), 1, 56), lines[n]) << "row " << 3 + n;
    // The editor is entered and left with no edit, so the save has to give back exactly what the
    // load took in.
    s.sendKeys({"e", "Escape", "s", "c"});
    ASSERT_TRUE(s.waitForText(2, 46, " GLYPHS.TXT ")) << s.dump();
    s.sendKeys({"f", "q"});  // saved: Quit ends at once
    ASSERT_TRUE(s.waitForExit(5s)) << s.dump();
    EXPECT_NE(inodeOf(), loadedInode) << "the save replaced the file";
    EXPECT_EQ(readFile(field.driveC / "GLYPHS.TXT"), file);
}

// Also used with a drive that is mounted over later: the set-up script then carries this file
// across to the new drive.
void seedConfigSys(const TempDir& driveC) { writeFile(driveC / "CONFIG.SYS", "FILES=30\r\n"); }

// A mount hides the files below it, so CONFIG.SYS waits in /tmp/k while the tmpfs goes on. Filling
// the disk makes `cat` fail by design, and the `true` after it keeps the `&&` chain going. The
// test process is outside the namespace and cannot see this tmpfs, so the checks go by the screen.
TEST(RealWorld, AFullDiskGivesTheWriteErrorAndKeepsTheDocument) {
    // The drive is a 64 KiB tmpfs filled to the last block.
    Field field("mkdir -p /tmp/k && cp \"$C/CONFIG.SYS\" /tmp/k/ && mount -t tmpfs -o size=64k tmpfs \"$C\" && "
                "cp /tmp/k/CONFIG.SYS \"$C/\" && (cat /dev/zero > \"$C/FILL\" 2>/dev/null; true)",
                seedConfigSys);
    TmuxSession& s = field.session;
    ASSERT_NO_FATAL_FAILURE(field.toMainScreen());
    field.load("CONFIG.SYS");
    ASSERT_TRUE(s.waitForText(3, 1, "FILES=30")) << s.dump();
    // End puts the cursor behind "FILES=30", so the "0" makes it "FILES=300".
    s.sendKeys({"e", "End"});
    s.sendText("0");
    s.sendKeys({"Escape"});
    ASSERT_NO_FATAL_FAILURE(field.saveAndExpectTheWriteError());
    EXPECT_TRUE(s.waitForText(3, 1, "FILES=300")) << s.dump();
    s.sendKeys({"f", "q"});
    ASSERT_TRUE(s.waitForText(13, 27, "EXIT?")) << "a failed save leaves the edits unsaved\n" << s.dump();
    s.sendKeys({"n"});
    ASSERT_TRUE(s.waitForExit(5s));
}

// The file lies in a subdirectory so that the drive's root stays writable when RO is made
// read-only; the hang-up test needs that for its rescue file.
void seedReadOnlyDirectory(const TempDir& driveC) {
    std::filesystem::create_directory(driveC / "RO");
    writeFile(driveC / "RO" / "START.BAT", "ECHO OFF\r\n");
}

// The bind mount of RO onto itself makes it a mount point that can be remounted read-only.
// Permission bits would not do, since root ignores them. The files underneath stay the same ones,
// so unlike with a tmpfs the test can read START.BAT from outside.
TEST(RealWorld, AReadOnlyDirectoryGivesTheWriteErrorAndKeepsTheDocument) {
    Field field("mount --bind \"$C/RO\" \"$C/RO\" && mount -o remount,bind,ro \"$C/RO\"", seedReadOnlyDirectory);
    TmuxSession& s = field.session;
    ASSERT_NO_FATAL_FAILURE(field.toMainScreen());
    field.load("C:\\RO\\START.BAT");
    ASSERT_TRUE(s.waitForText(3, 1, "ECHO OFF")) << s.dump();
    s.sendKeys({"e", "Down"});
    s.sendText("CLS");
    s.sendKeys({"Escape"});
    ASSERT_NO_FATAL_FAILURE(field.saveAndExpectTheWriteError());
    EXPECT_TRUE(s.waitForText(4, 1, "CLS")) << s.dump();
    EXPECT_EQ(readFile(field.driveC / "RO" / "START.BAT"), "ECHO OFF\r\n");
}

TEST(RealWorld, AFileRemovedWhileLoadedIsWrittenAgainByTheNextSave) {
    Field field("", seedConfigSys);
    TmuxSession& s = field.session;
    ASSERT_NO_FATAL_FAILURE(field.toMainScreen());
    field.load("CONFIG.SYS");
    ASSERT_TRUE(s.waitForText(3, 1, "FILES=30")) << s.dump();
    std::filesystem::remove(field.driveC / "CONFIG.SYS");
    // Saved without an edit: the save must write the file even though the document has not changed
    // since it was loaded.
    s.sendKeys({"s", "c"});
    ASSERT_TRUE(s.waitUntil([&] { return readFile(field.driveC / "CONFIG.SYS") == "FILES=30\r\n"; })) << s.dump();
}

// This also gives the drive its DISK directory, the mount point that the set-up script needs.
void seedLinkedConfigSys(const TempDir& driveC) { writeFile(driveC / "DISK" / "CONFIG.SYS", "FILES=30\r\n"); }

// A file with a second name is written in place; on a disk that fills up
// part way through, the old text is put back into the file from the
// private copy, and the copy goes.
TEST(RealWorld, AWriteInPlaceThatFailsPartWayPutsTheOldTextBack) {
    // The small disk is mounted at DISK and not over the whole drive. SEED carries the file across
    // the mount, and the hard link, made before the disk is filled, gives it its second name.
    // XDG_STATE_HOME points outside the full disk, so the private copy has room and the test can
    // look for it.
    Field field("mkdir -p \"$C/SEED\" && cp \"$C/DISK/CONFIG.SYS\" \"$C/SEED/\" && "
                "mount -t tmpfs -o size=64k tmpfs \"$C/DISK\" && cp \"$C/SEED/CONFIG.SYS\" \"$C/DISK/\" && "
                "ln \"$C/DISK/CONFIG.SYS\" \"$C/DISK/CONFIG.LNK\" && (cat /dev/zero > \"$C/DISK/FILL\" 2>/dev/null; true) && "
                "export XDG_STATE_HOME=\"$C/STATE\"",
                seedLinkedConfigSys);
    TmuxSession& s = field.session;
    ASSERT_NO_FATAL_FAILURE(field.toMainScreen());
    field.load("C:\\DISK\\CONFIG.SYS");
    ASSERT_TRUE(s.waitForText(3, 1, "FILES=30")) << s.dump();
    // More than the one block the file has: the write in place runs out of room.
    std::string pasted;
    // Each line is 4 + 75 characters, 81 bytes with CR LF, and 55 of them make 4455 bytes: more
    // than a usual 4096-byte page, yet under the 60 lines that the editor shows.
    for (int n = 1; n <= 55; ++n) pasted += "REM " + std::string(75, static_cast<char>('a' + n % 26)) + (n < 55 ? "\r" : "");
    s.sendKeys({"e"});
    ASSERT_TRUE(s.waitUntil([&] { return s.cursor().visible; })) << s.dump();
    s.sendBytes("\x1b[200~" + pasted + "\x1b[201~");
    ASSERT_TRUE(s.waitForText(24, 1, "REM ", 2s)) << s.dump();
    s.sendKeys({"Escape", "s", "c"});
    ASSERT_TRUE(s.waitForText(11, 27, "   UNABLE TO WRITE FILE TO DISK..")) << s.dump();
    s.sendKeys({"x"});
    // Behind the error box now lies pasted text, so the box is gone when row 11 starts with "REM "
    // again; the shared helper would wait for an empty row.
    ASSERT_TRUE(s.waitUntil([&] { return testing::trimmedRow(s.screen(), 11).starts_with("REM "); })) << s.dump();
    s.sendKeys({"f", "q"});
    ASSERT_TRUE(s.waitForText(13, 27, "EXIT?")) << s.dump();
    s.sendKeys({"n"});
    ASSERT_TRUE(s.waitForExit(5s)) << s.dump();

    // is_empty throws when the directory does not exist, so this also shows that the program did
    // use its state directory.
    EXPECT_TRUE(std::filesystem::is_empty(field.driveC / "STATE" / "kalventor")) << "no copy of the old text left";
    std::string shown;
    // The rows are joined without a break, so a message that wraps from one row to the next is
    // found too.
    for (const std::string& line : s.lines()) shown += line;
    EXPECT_EQ(shown.find("kalventor: writing "), std::string::npos) << s.dump();
}

// A real AUTOEXEC.BAT of 88 lines, as its owner meets it: told that the
// lines after the 60th are kept, line 3 edited, saved, and every line after
// the 60 written back byte for byte.
void seedLongAutoexec(const TempDir& driveC) {
    writeFile(driveC / "AUTOEXEC.BAT", readFile(std::filesystem::path(KALVENTOR_REALWORLD_DIR) / "02BOOT.BAT"));
}

TEST(RealWorld, ALongAutoexecKeepsItsTailThroughAnEditAndASave) {
    const std::string original = readFile(std::filesystem::path(KALVENTOR_REALWORLD_DIR) / "02BOOT.BAT");
    std::vector<std::string> lines;  // each with its CR LF
    // Cuts after each CR LF and relies on the file's last line having one. The count of 88 below
    // guards the sample against changes.
    for (std::size_t at = 0; at < original.size();) {
        const std::size_t end = original.find("\r\n", at) + 2;
        lines.push_back(original.substr(at, end - at));
        at = end;
    }
    ASSERT_EQ(lines.size(), 88u);
    std::string expected;
    for (std::size_t n = 0; n < 60; ++n)
        if (lines[n] != "\r\n") expected += n == 2 ? "REM " + lines[n] : lines[n];  // a save drops the empty line
    for (std::size_t n = 60; n < lines.size(); ++n) expected += lines[n];

    Field field("", seedLongAutoexec);
    TmuxSession& s = field.session;
    ASSERT_NO_FATAL_FAILURE(field.toMainScreen());
    s.sendKeys({"f", "a"});
    ASSERT_TRUE(s.waitForText(15, 27, "               Y/N")) << s.dump();
    // No backup is wanted here; the notice about the length comes after this answer.
    s.sendKeys({"n"});
    ASSERT_TRUE(s.waitForText(11, 27, "   FILE TOO LONG TO SHOW WHOLE.")) << s.dump();
    EXPECT_TRUE(s.waitForText(12, 27, "Lines after the 60th are not")) << s.dump();
    EXPECT_TRUE(s.waitForText(13, 27, "shown; saving writes them back")) << s.dump();
    EXPECT_TRUE(s.waitForText(14, 27, "after the 60 lines you edit.")) << s.dump();
    s.sendKeys({"x"});
    // The document shows behind the box, so row 11 need not become empty; the test waits for the
    // notice's heading to go.
    ASSERT_TRUE(s.waitUntil([&] { return testing::trimmedRow(s.screen(), 11).find("FILE TOO LONG") == std::string::npos; }))
        << s.dump();
    // IC is tmux's name for the Insert key. Insert mode makes "REM " push the line to the right;
    // otherwise it would type over "SET ".
    s.sendKeys({"e", "Down", "Down", "IC"});
    s.sendText("REM ");
    ASSERT_TRUE(s.waitForText(5, 1, "REM SET EXPAND=YES")) << s.dump();
    s.sendKeys({"Escape", "s", "c"});
    ASSERT_TRUE(s.waitUntil([&] { return readFile(field.driveC / "AUTOEXEC.BAT") == expected; })) << s.dump();
    const std::string saved = readFile(field.driveC / "AUTOEXEC.BAT");
    std::string tail;
    for (std::size_t n = 60; n < lines.size(); ++n) tail += lines[n];
    EXPECT_TRUE(saved.ends_with(tail)) << "the 28 lines after the 60th, byte for byte";
    s.sendKeys({"f", "q"});  // saved: Quit ends at once
    ASSERT_TRUE(s.waitForExit(5s)) << s.dump();
}

// The title becomes part of the test's name through the lambda at the end, so it must be unique
// and made of letters, digits and underscores.
struct HangUpCase {
    const char* title;
    int signal;
    bool readOnlyDirectory;
};

class HangUp : public ::testing::TestWithParam<HangUpCase> {};

TEST_P(HangUp, RescuesTheEditsRestoresTheTerminalAndEndsByTheSignal) {
    const HangUpCase& c = GetParam();
    Field field(c.readOnlyDirectory ? "mount --bind \"$C/RO\" \"$C/RO\" && mount -o remount,bind,ro \"$C/RO\"" : "",
                seedReadOnlyDirectory);
    TmuxSession& s = field.session;
    ASSERT_NO_FATAL_FAILURE(field.toMainScreen());
    field.load("C:\\RO\\START.BAT");
    ASSERT_TRUE(s.waitForText(3, 1, "ECHO OFF")) << s.dump();
    s.sendKeys({"e", "Down"});
    s.sendText("MENU");
    // The signal must not overtake the typing: once "MENU" is on the screen, it is in the document
    // that has to be rescued.
    ASSERT_TRUE(s.waitForText(4, 1, "MENU")) << s.dump();

    // With or without a set-up script this process id is the program's own, because `exec` left no
    // shell in between.
    ASSERT_EQ(::kill(s.pid(), c.signal), 0);
    const auto exit = s.waitForExit(5s);
    ASSERT_TRUE(exit) << s.dump();
    // The program must end by the signal itself, not by an ordinary exit after handling it, so
    // that its parent sees the real cause.
    EXPECT_EQ(exit->signal, c.signal);
    EXPECT_TRUE(s.waitUntil([&] { return !s.cursor().alternateScreen && s.cursor().visible; }));

    // The rescue file takes the document's name with the ending SAV. It goes beside the document
    // or, where that directory is read-only, to the root of the drive.
    const std::filesystem::path rescued =
        c.readOnlyDirectory ? field.driveC / "START.SAV" : field.driveC / "RO" / "START.SAV";
    EXPECT_EQ(readFile(rescued), "ECHO OFF\r\nMENU\r\n");
    // The rescue must not touch the document's own file, which keeps its last saved text.
    EXPECT_EQ(readFile(field.driveC / "RO" / "START.BAT"), "ECHO OFF\r\n");
    EXPECT_TRUE(s.waitForTextAnywhere(c.readOnlyDirectory ? "C:\\START.SAV" : "C:\\RO\\START.SAV")) << s.dump();
}

INSTANTIATE_TEST_SUITE_P(Signals, HangUp,
                         ::testing::Values(HangUpCase{"SIGHUP", SIGHUP, false}, HangUpCase{"SIGTERM", SIGTERM, false},
                                           HangUpCase{"SIGHUP_ReadOnly", SIGHUP, true}),
                         [](const auto& info) { return std::string(info.param.title); });

}  // namespace
}  // namespace kalventor
