#include "platform/dos/printer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <grp.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "dos_fixture.h"
#include "platform/program_end.h"

namespace kalventor::testing {
namespace {

TEST(PrinterFormat, BreaksAfterEveryEightiethPrintableCharacter) {
    const std::string a80(80, 'A');
    struct Case {
        std::string text;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"", "\r\n"},
        {"DEVICE=C:\\DOS\\HIMEM.SYS", "DEVICE=C:\\DOS\\HIMEM.SYS\r\n"},
        {std::string(79, 'A'), std::string(79, 'A') + "\r\n"},
        {a80, a80 + "\r\n\r\n"},  // an 80-character line is followed by an empty one
        {a80 + "B", a80 + "\r\nB\r\n"},
        {a80 + a80, a80 + "\r\n" + a80 + "\r\n\r\n"},
        {"\t" + std::string(79, 'A') + "\x1B", "\t" + std::string(79, 'A') + "\x1B\r\n"},  // controls do not count
        {std::string(80, '\xDB'), std::string(80, '\xDB') + "\r\n\r\n"},                  // 8-bit glyphs do
    };
    for (const auto& c : cases) EXPECT_EQ(dos::Printer::formatLine(c.text), c.bytes) << "text of " << c.text.size();
}

using PrinterFixture = DosFixture;

TEST_F(PrinterFixture, AFileGetsEveryLineAppended) {
    const auto port = drive / "LPT1.TXT";
    writeFile(port, "EARLIER\r\n");
    DosSettings s = settings();
    s.printer = port.string();
    FileServices files(s, output);
    files.printLine("ONE \xB0");
    EXPECT_EQ(readFile(port), "EARLIER\r\nONE \xB0\r\n") << "handed over as it is printed";
    files.printLine("TWO");
    files.finishPrintJob();
    files.printLine("THREE");
    files.finishPrintJob();
    EXPECT_EQ(readFile(port), "EARLIER\r\nONE \xB0\r\nTWO\r\nTHREE\r\n") << "bytes as DOS sends them";
}

TEST_F(PrinterFixture, ACommandGetsOneJobPerPrint) {
    const auto jobs = drive / "jobs.txt";
    DosSettings s = settings();
    s.printer = "|cat >> '" + jobs.string() + "'; echo '<end of job>' >> '" + jobs.string() + "'";
    FileServices files(s, output);
    files.printLine("A");
    files.printLine("B");
    files.finishPrintJob();
    files.finishPrintJob();  // no job: nothing
    files.printLine("C");
    files.finishPrintJob();
    EXPECT_EQ(readFile(jobs), "A\r\nB\r\n<end of job>\nC\r\n<end of job>\n");
}

TEST_F(PrinterFixture, APrinterThatFailsGivesPrinterCodesAndKeepsWhatWasPrinted) {
    const auto got = drive / "got.txt";
    DosSettings s = settings();
    s.printer = "|cat > '" + got.string() + "'; exit 3";
    FileServices files(s, output);
    files.printLine("PRINTED");
    EXPECT_EQ(codeOf([&] { files.finishPrintJob(); }), 25);
    EXPECT_EQ(readFile(got), "PRINTED\r\n");

    struct Case {
        std::string printer;
        int code;
    };
    const std::vector<Case> cases = {
        {"/dev/full", 27},                     // no room: out of paper
        {(drive / "no-dir/lpt1").string(), 68}, // nowhere to print
        {"|", 68},
        {"|exit 0", 25},                     // a printer that takes nothing
        {"|no-such-printer-program", 68},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("printer " + c.printer);
        DosSettings t = settings();
        t.printer = c.printer;
        FileServices printer(t, output);
        const int code = codeOf([&] {
            for (int i = 0; i < 2000; ++i) printer.printLine(std::string(79, 'x'));
            printer.finishPrintJob();
        });
        EXPECT_EQ(code, c.code);
    }
}

TEST_F(PrinterFixture, UnsetMeansLpOnThePathInUtf8OrNoPrinter) {
    DosSettings s = settings();
    s.searchPath = (drive / "empty-bin").string();
    FileServices none(s, output);
    EXPECT_EQ(codeOf([&] { none.printLine("X"); }), 68);

    const auto bin = drive / "bin";
    const auto got = drive / "lp-got.txt";
    writeFile(bin / "lp", "#!/bin/sh\ncat > '" + got.string() + "'\n");
    ::chmod((bin / "lp").c_str(), 0755);
    s.searchPath = "/nonexistent:" + bin.string();
    FileServices files(s, output);
    files.printLine("\xC9\xCD\xBB caf\x82");
    files.finishPrintJob();
    EXPECT_EQ(readFile(got), "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 caf\xC3\xA9\r\n");
}

// The working directory is usually the edited drive: a file named lp there
// must never run as the printer, however PATH points at it.
TEST_F(PrinterFixture, OnlyAbsoluteDirectoriesOfThePathAreSearched) {
    const auto ran = drive / "lp-ran";
    writeFile(drive / "lp", "#!/bin/sh\ntouch '" + ran.string() + "'\n");
    ::chmod((drive / "lp").c_str(), 0755);
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(drive.path());
    for (const std::string path : {"", ":", "/nonexistent::", ".", "./", "bin:."}) {
        DosSettings s = settings();
        s.searchPath = path;
        FileServices files(s, output);
        EXPECT_EQ(codeOf([&] {
            files.printLine("X");
            files.finishPrintJob();
        }), 68) << "PATH=" << path;
    }
    std::filesystem::current_path(before);
    EXPECT_FALSE(std::filesystem::exists(ran));
}

// With no process left to the user the command cannot start: an I/O error of
// the port, not a printer that is missing. (Root is not held to the limit, so
// the child gives up root first.)
TEST_F(PrinterFixture, APrintCommandThatCannotStartGivesDeviceIoError) {
    DosSettings s = settings();
    s.printer = "|cat > /dev/null";
    FileServices files(s, output);
    const auto printWithoutProcesses = [&] {
        constexpr uid_t nobody = 65534;
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
                                 ::setresuid(nobody, nobody, nobody) != 0))
            std::_Exit(1);
        const rlimit none{0, 0};
        if (::setrlimit(RLIMIT_NPROC, &none) != 0) std::_Exit(2);
        std::_Exit(codeOf([&] { files.printLine("X"); }));
    };
    EXPECT_EXIT(printWithoutProcesses(), ::testing::ExitedWithCode(57), "");
}

// The program must end (a hang-up, a shutdown) at the fifth check for it.
void endAtTheFifthCheck(RecordingOutput& output, int signal) {
    output.onEndCheck = [signal, checks = 0]() mutable {
        if (++checks == 5) throw ProgramEnd{signal};
    };
}

// A print command that stops reading, or never ends, holds the program only
// until it has to end (a hang-up, a shutdown: the edits are rescued on the
// way out) or until its patience is spent (24); either way the command is
// ended, with whatever it started.
TEST_F(PrinterFixture, APrintCommandThatHangsIsEndedAndNeverHoldsTheProgram) {
    const auto pidFile = drive / "printer.pid";
    const std::string hangs = "|echo $$ > '" + pidFile.string() + "'; exec sleep 60";
    const auto commandIsGone = [&] {
        const pid_t pid = std::stoi(readFile(pidFile));
        return ::kill(pid, 0) != 0 && errno == ESRCH;
    };
    struct Case {
        const char* where;
        int lines;  // enough to fill the pipe, or one that fits
    };
    for (const Case c : {Case{"finishing the job", 1}, Case{"taking its lines", 2000}}) {
        SCOPED_TRACE(c.where);
        const auto print = [&](auto& printer, auto finish) {
            for (int i = 0; i < c.lines; ++i) printer.printLine(std::string(79, 'x'));
            (printer.*finish)();
        };

        std::filesystem::remove(pidFile);
        {
            DosSettings s = settings();
            s.printer = hangs;
            endAtTheFifthCheck(output, SIGTERM);
            FileServices files(s, output);
            EXPECT_THROW(print(files, &FileServices::finishPrintJob), ProgramEnd);
        }
        EXPECT_TRUE(commandIsGone()) << "ended with the program";

        std::filesystem::remove(pidFile);
        dos::Printer printer(hangs, "", {.checkForEnd = {}, .patience = std::chrono::milliseconds(200)});
        EXPECT_EQ(codeOf([&] { print(printer, &dos::Printer::finishJob); }), 24);
        EXPECT_TRUE(commandIsGone()) << "ended when its patience ran out";
    }
}

// The same for a port that takes nothing: a FIFO whose reader does not read,
// and one with no reader at all, which is no printer.
TEST_F(PrinterFixture, APortThatTakesNothingNeverHoldsTheProgram) {
    const auto fifo = drive / "LPT1.FIFO";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto printMany = [](auto& printer) {
        for (int i = 0; i < 2000; ++i) printer.printLine(std::string(79, 'x'));
    };
    DosSettings s = settings();
    s.printer = fifo.string();
    {
        FileServices files(s, output);
        EXPECT_EQ(codeOf([&] { files.printLine("X"); }), 68) << "nobody reads it";
    }

    const dos::UniqueFd reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_GE(reader.get(), 0);
    {
        endAtTheFifthCheck(output, SIGHUP);
        FileServices files(s, output);
        EXPECT_THROW(printMany(files), ProgramEnd);
    }
    dos::Printer printer(s.printer, "", {.checkForEnd = {}, .patience = std::chrono::milliseconds(200)});
    EXPECT_EQ(codeOf([&] { printMany(printer); }), 24);
}

}  // namespace
}  // namespace kalventor::testing
