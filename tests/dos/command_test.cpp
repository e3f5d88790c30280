#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "dos_fixture.h"
#include "screen_text.h"

namespace kalventor::testing {
namespace {

struct CommandFixture : DosFixture {
    // A COMSPEC of our own that prints its arguments as it got them.
    std::string echoInterpreter(const std::string& body) {
        const auto path = drive / "echo-comspec";
        writeHostFile(path, "#!/bin/sh\n" + body + "\n");
        ::chmod(path.c_str(), 0755);
        return path.string();
    }
};

TEST_F(CommandFixture, TheBuiltInInterpreterCopiesByteForByte) {
    const std::string binary("REM \x00\x1A\r\n\rODD\n\xFF", 14);
    writeHostFile(drive / "Config.Sys", binary);
    FileServices files(settings(), console);
    console.moveCursor(5, 1);
    files.runCommand("COPY C:\\CONFIG.SYS  C:\\CONFIG.OLD");
    EXPECT_EQ(readHostFile(drive / "CONFIG.OLD"), binary);
    EXPECT_EQ(rowText(console.screen(), 5), "        1 file(s) copied" + std::string(56, ' ')) << dump(console.screen());
    EXPECT_EQ(console.screen().cursor.row, 6);
    EXPECT_EQ(console.screen().cursor.column, 1);

    // Again over the backup: it is replaced.
    writeHostFile(drive / "Config.Sys", "NEW\r\n");
    files.runCommand("COPY C:\\CONFIG.SYS  C:\\CONFIG.OLD");
    EXPECT_EQ(readHostFile(drive / "CONFIG.OLD"), "NEW\r\n");
    EXPECT_EQ(trimmedRow(console.screen(), 6), "        1 file(s) copied");

    // A target that is a directory gets the source's name.
    std::filesystem::create_directories(drive / "Backup");
    files.runCommand("COPY C:\\CONFIG.SYS C:\\BACKUP");
    EXPECT_EQ(readHostFile(drive / "Backup/CONFIG.SYS"), "NEW\r\n");
}

TEST_F(CommandFixture, TheBuiltInInterpreterSaysWhatDosSays) {
    writeHostFile(drive / "CONFIG.SYS", "X");
    struct Case {
        std::string line;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {"COPY C:\\AUTOEXEC.BAT C:\\AUTOEXEC.OLD", {"File not found - C:\\AUTOEXEC.BAT", "        0 file(s) copied"}},
        {"copy config.sys C:\\CONFIG.SYS", {"File cannot be copied onto itself", "        0 file(s) copied"}},
        {"COPY CONFIG.SYS C:\\NODIR\\X", {"Path not found - C:\\NODIR\\X", "        0 file(s) copied"}},
        {"DIR", {"Bad command or file name"}},
        {"COPY", {"Required parameter missing"}},
    };
    FileServices files(settings(), console);
    for (const auto& c : cases) {
        SCOPED_TRACE("line " + c.line);
        console.setTextWindow(2, 25);
        console.clearTextWindow();
        files.runCommand(c.line);
        for (std::size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ(trimmedRow(console.screen(), 2 + static_cast<int>(i)), c.rows[i]) << dump(console.screen());
        EXPECT_EQ(console.screen().cursor.row, 2 + static_cast<int>(c.rows.size()));
    }
    EXPECT_EQ(entriesOf(drive.path()), std::set<std::string>{"CONFIG.SYS"});
}

TEST_F(CommandFixture, OutputMayScrollTheWholeScreenAndTheWindowComesBack) {
    writeHostFile(drive / "CONFIG.SYS", "X");
    FileServices files(settings(), console);
    console.moveCursor(1, 1);
    console.writeText("MENU BAR");
    console.moveCursor(2, 1);
    console.writeText("ROW 2");
    console.setTextWindow(2, 25);
    console.moveCursor(25, 1);
    files.runCommand("COPY CONFIG.SYS CONFIG.OLD");
    // The line end after the count is on the bottom row: the whole screen
    // scrolls, row 1 too.
    EXPECT_EQ(trimmedRow(console.screen(), 1), "ROW 2") << dump(console.screen());
    EXPECT_EQ(trimmedRow(console.screen(), 24), "        1 file(s) copied");
    EXPECT_EQ(trimmedRow(console.screen(), 25), "");
    EXPECT_EQ(console.screen().windowTop, 2);
    EXPECT_EQ(console.screen().windowBottom, 25);
    EXPECT_EQ(console.screen().cursor.row, 25);
    EXPECT_EQ(console.screen().cursor.column, 1);
}

TEST_F(CommandFixture, ACursorBelowTheWindowTakesALineEnd) {
    FileServices files([&] {
        DosSettings s = settings();
        s.comspec = echoInterpreter("printf 'ABC'");
        return s;
    }(), console);
    console.setTextWindow(2, 24);
    console.moveCursor(25, 5);
    files.runCommand("ANYTHING");
    EXPECT_EQ(trimmedRow(console.screen(), 25), "    ABC");
    EXPECT_EQ(console.screen().cursor.row, 25);
    EXPECT_EQ(console.screen().cursor.column, 1);
    EXPECT_EQ(console.screen().windowTop, 2);
    EXPECT_EQ(console.screen().windowBottom, 24);

    // Inside the window the cursor stays where the output ended, even in the
    // pending column after column 80.
    console.moveCursor(10, 78);
    files.runCommand("X");
    EXPECT_EQ(trimmedRow(console.screen(), 10), std::string(77, ' ') + "ABC");
    EXPECT_EQ(console.screen().cursor.row, 10);
    EXPECT_EQ(console.screen().cursor.column, 81);
}

TEST_F(CommandFixture, ComspecGetsTheLineAsOneArgumentWithoutAShell) {
    // A shell would make PWNED in the working directory: make that the drive.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(drive.path());
    DosSettings s = settings();
    s.comspec = echoInterpreter("printf '[%s]' \"$@\"; printf '\\r\\nCRLF\\nLF\\r\\n'; printf 'AB\\rX'");
    FileServices files(s, console);
    console.moveCursor(3, 1);
    files.runCommand("COPY A B; touch PWNED $(touch PWNED) `touch PWNED` > PWNED");
    std::filesystem::current_path(previous);
    EXPECT_EQ(entriesOf(drive.path()), std::set<std::string>{"echo-comspec"});
    EXPECT_EQ(trimmedRow(console.screen(), 3), "[/C][COPY A B; touch PWNED $(touch PWNED) `touch PWNED` > PWNED]");
    EXPECT_EQ(trimmedRow(console.screen(), 4), "CRLF") << "CR LF and LF are one line end each: " << dump(console.screen());
    EXPECT_EQ(trimmedRow(console.screen(), 5), "LF");
    EXPECT_EQ(trimmedRow(console.screen(), 6), "XB") << "a lone CR goes back to column 1";
}

TEST_F(CommandFixture, ALongLineOrAMissingInterpreterIsIllegalFunctionCall) {
    FileServices builtin(settings(), console);
    EXPECT_EQ(codeOf([&] { builtin.runCommand("REM " + std::string(121, 'x')); }), 5) << "125 characters";
    EXPECT_EQ(codeOf([&] { builtin.runCommand("REM " + std::string(120, 'x')); }), 0) << "124 characters";

    DosSettings s = settings();
    s.comspec = (drive / "NO-SUCH-COMMAND.COM").string();
    FileServices missing(s, console);
    EXPECT_EQ(codeOf([&] { missing.runCommand("COPY A B"); }), 5);

    writeHostFile(drive / "NOT-EXECUTABLE", "#!/bin/sh\n");
    s.comspec = (drive / "NOT-EXECUTABLE").string();
    FileServices notExecutable(s, console);
    EXPECT_EQ(codeOf([&] { notExecutable.runCommand("COPY A B"); }), 5);

    s = settings();
    s.builtinInterpreter = drive / "nowhere" / "kalventor-command";
    FileServices noBuiltin(s, console);
    EXPECT_EQ(codeOf([&] { noBuiltin.runCommand("COPY A B"); }), 5);
}

// From a shell: the rest of the arguments are the line; drives come from the
// environment, C: the working directory by default.
TEST_F(CommandFixture, TheInterpreterWorksFromAShell) {
    writeHostFile(drive / "A.TXT", "a\r\n");
    const std::string command = "cd '" + drive.path().string() + "' && env -u KALVENTOR_DRIVE_C '" +
                                KALVENTOR_COMMAND_PATH + "' COPY a.txt b.txt > out.txt";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(readHostFile(drive / "B.TXT"), "a\r\n");
    EXPECT_EQ(readHostFile(drive / "out.txt"), "        1 file(s) copied\r\n");
}

}  // namespace
}  // namespace kalventor::testing
