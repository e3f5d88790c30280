// A command's output on the screen: where it goes, how its line ends act,
// that each piece is shown as it comes, and that the program's end stops a
// command that hangs.
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/dos/file_services.h"
#include "platform/program_end.h"
#include "program_end_run.h"
#include "screen_text.h"
#include "scripted_keyboard.h"
#include "temp_dir.h"
#include "view/command_screen.h"

namespace kalventor {
namespace {

using testing::dump;
using testing::trimmedRow;

struct CommandScreenTest : ::testing::Test {
    testing::ScriptedKeyboard keyboard;
    Console console{keyboard};
    CommandScreen output{console};

    // The output of one command, written in pieces.
    void show(const std::vector<std::string>& pieces) {
        output.started();
        for (const auto& piece : pieces) output.write(piece);
        output.finished();
    }
};

TEST_F(CommandScreenTest, LineEndsActAsDosShowsThem) {
    console.moveCursor(3, 1);
    show({"[A]\r\nCRLF\nLF\r", "\nAB\rX"});
    EXPECT_EQ(trimmedRow(console.screen(), 3), "[A]");
    EXPECT_EQ(trimmedRow(console.screen(), 4), "CRLF") << "CR LF and LF are one line end each: " << dump(console.screen());
    EXPECT_EQ(trimmedRow(console.screen(), 5), "LF") << "a CR LF cut in two is one line end all the same";
    EXPECT_EQ(trimmedRow(console.screen(), 6), "XB") << "a lone CR goes back to column 1";
    EXPECT_EQ(console.screen().cursor.row, 6);
    EXPECT_EQ(console.screen().cursor.column, 2);
}

TEST_F(CommandScreenTest, OutputMayScrollTheWholeScreenAndTheWindowComesBack) {
    console.moveCursor(1, 1);
    console.writeText("MENU BAR");
    console.moveCursor(2, 1);
    console.writeText("ROW 2");
    console.setTextWindow(2, 25);
    console.setColours(4, 7);
    console.moveCursor(25, 1);
    show({"        1 file(s) copied\r\n"});
    // The line end after the count is on the bottom row: the whole screen
    // scrolls, row 1 too.
    EXPECT_EQ(trimmedRow(console.screen(), 1), "ROW 2") << dump(console.screen());
    EXPECT_EQ(trimmedRow(console.screen(), 24), "        1 file(s) copied");
    EXPECT_EQ(trimmedRow(console.screen(), 25), "");
    EXPECT_EQ(console.saveState(), (ConsoleState{2, 25, 0x74, Cursor{25, 1, false, 7}}));
}

TEST_F(CommandScreenTest, ACursorBelowTheWindowTakesALineEndAndAPendingColumnStays) {
    console.setTextWindow(2, 24);
    console.moveCursor(25, 5);
    show({"ABC"});
    EXPECT_EQ(trimmedRow(console.screen(), 25), "    ABC");
    EXPECT_EQ(console.saveState(), (ConsoleState{2, 24, 0x07, Cursor{25, 1, false, 7}}));

    // Inside the window the cursor stays where the output ended, even in the
    // pending column after column 80, and output goes on from there.
    console.moveCursor(10, 78);
    show({"ABC"});
    EXPECT_EQ(trimmedRow(console.screen(), 10), std::string(77, ' ') + "ABC");
    EXPECT_EQ(console.screen().cursor, (Cursor{10, 81, false, 7}));
    show({"D"});
    EXPECT_EQ(trimmedRow(console.screen(), 11), "D") << dump(console.screen());
}

TEST_F(CommandScreenTest, EachPieceIsShownAsItComes) {
    output.started();
    output.write("one");
    EXPECT_EQ(keyboard.presents(), 1);
    EXPECT_EQ(trimmedRow(keyboard.lastPresented(), 1), "one");
    output.write("two\r\n");
    EXPECT_EQ(keyboard.presents(), 2);
    EXPECT_EQ(trimmedRow(keyboard.lastPresented(), 1), "onetwo");
    output.finished();
}

// A device that records what each present showed on row 5, and whose end
// check reports a signal once it has been asked `checksBeforeEnd` times.
class WatchingDevice : public testing::ScriptedKeyboard {
public:
    std::vector<std::string> shownRows;
    std::function<void()> onPresent;
    int checksBeforeEnd = -1;
    int checks = 0;

    void present(const Screen& screen) override {
        ScriptedKeyboard::present(screen);
        shownRows.push_back(trimmedRow(screen, 5));
        if (onPresent) onPresent();
    }
    void checkForEnd() override {
        if (++checks == checksBeforeEnd) throw ProgramEnd{SIGHUP};
    }
};

struct RunningCommand : ::testing::Test {
    testing::TempDir drive;
    WatchingDevice device;
    Console console{device};
    CommandScreen output{console};

    FileServices servicesWithComspec(const std::string& body) {
        const auto path = drive / "comspec";
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        DosSettings settings;
        settings.drives['C'] = drive.path();
        settings.comspec = path;
        return FileServices(settings, output);
    }
};

TEST_F(RunningCommand, OutputIsSeenWhileTheCommandRuns) {
    // The command goes on only once its first line has been shown (or after
    // five seconds, so a fault fails instead of hanging).
    const auto seen = drive / "seen";
    device.onPresent = [&] {
        if (trimmedRow(console.screen(), 5) == "one") std::ofstream{seen};
    };
    FileServices files = servicesWithComspec("printf 'one'; i=0; while [ ! -e '" + seen.string() +
                                             "' ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i+1)); done; printf 'two'");
    console.moveCursor(5, 1);
    files.runCommand("X");
    EXPECT_TRUE(std::filesystem::exists(seen)) << "the first piece was never shown on its own";
    ASSERT_GE(device.shownRows.size(), 2u);
    EXPECT_EQ(device.shownRows.back(), "onetwo");
}

TEST_F(RunningCommand, TheProgramsEndStopsAHungCommand) {
    device.checksBeforeEnd = 5;
    FileServices files = servicesWithComspec("sleep 60");
    console.setTextWindow(2, 25);
    console.setColours(4, 7);
    const ConsoleState before = console.saveState();
    const auto run = testing::runUntilProgramEnd([&] { files.runCommand("HANG"); });
    EXPECT_EQ(run.signal, SIGHUP);
    EXPECT_LT(run.took, std::chrono::seconds(10)) << "not the 60 s of the command";
    EXPECT_EQ(console.saveState(), before) << "the window and colours come back on the way out";
}

}  // namespace
}  // namespace kalventor
