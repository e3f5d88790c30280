#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "dos_fixture.h"
#include "platform/dos/copy_command.h"
#include "platform/program_end.h"
#include "program_end_run.h"

namespace kalventor::testing {
namespace {

struct CommandFixture : DosFixture {
    // A COMSPEC of our own that prints its arguments as it got them.
    std::string echoInterpreter(const std::string& body) {
        const auto path = drive / "echo-comspec";
        writeFile(path, "#!/bin/sh\n" + body + "\n");
        ::chmod(path.c_str(), 0755);
        return path.string();
    }
};

TEST_F(CommandFixture, TheBuiltInInterpreterCopiesByteForByte) {
    const std::string binary("REM \x00\x1A\r\n\rODD\n\xFF", 14);
    writeFile(drive / "Config.Sys", binary);
    FileServices files(settings(), output);
    files.runCommand("COPY C:\\CONFIG.SYS  C:\\CONFIG.OLD");
    EXPECT_EQ(readFile(drive / "CONFIG.OLD"), binary);
    EXPECT_EQ(output.text(), "        1 file(s) copied\r\n");
    EXPECT_EQ(output.starts, 1);
    EXPECT_EQ(output.finishes, 1);

    // Again over the backup: it is replaced.
    writeFile(drive / "Config.Sys", "NEW\r\n");
    files.runCommand("COPY C:\\CONFIG.SYS  C:\\CONFIG.OLD");
    EXPECT_EQ(readFile(drive / "CONFIG.OLD"), "NEW\r\n");

    // A target that is a directory gets the source's name.
    std::filesystem::create_directories(drive / "Backup");
    files.runCommand("COPY C:\\CONFIG.SYS C:\\BACKUP");
    EXPECT_EQ(readFile(drive / "Backup/CONFIG.SYS"), "NEW\r\n");
    EXPECT_EQ(output.text(), std::string("        1 file(s) copied\r\n") + "        1 file(s) copied\r\n" +
                                 "        1 file(s) copied\r\n");
    EXPECT_EQ(output.finishes, 3);
}

TEST_F(CommandFixture, TheBuiltInInterpreterSaysWhatDosSays) {
    writeFile(drive / "CONFIG.SYS", "X");
    struct Case {
        std::string line;
        std::string said;
    };
    const std::vector<Case> cases = {
        {"COPY C:\\AUTOEXEC.BAT C:\\AUTOEXEC.OLD", "File not found - C:\\AUTOEXEC.BAT\r\n        0 file(s) copied\r\n"},
        {"copy config.sys C:\\CONFIG.SYS", "File cannot be copied onto itself\r\n        0 file(s) copied\r\n"},
        {"COPY CONFIG.SYS C:\\NODIR\\X", "Path not found - C:\\NODIR\\X\r\n        0 file(s) copied\r\n"},
        {"DIR", "Bad command or file name\r\n"},
        {"COPY", "Required parameter missing\r\n"},
    };
    FileServices files(settings(), output);
    for (const auto& c : cases) {
        SCOPED_TRACE("line " + c.line);
        output.pieces.clear();
        EXPECT_EQ(files.runCommand(c.line), 1) << "a command that failed ends with status 1";
        EXPECT_EQ(output.text(), c.said);
    }
    EXPECT_EQ(entriesOf(drive.path()), std::set<std::string>{"CONFIG.SYS"});
    EXPECT_EQ(files.runCommand("COPY C:\\CONFIG.SYS C:\\CONFIG.OLD"), 0);
}

TEST_F(CommandFixture, ComspecGetsTheLineAsOneArgumentWithoutAShell) {
    // A shell would make PWNED in the working directory: make that the drive.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(drive.path());
    DosSettings s = settings();
    s.comspec = echoInterpreter("printf '[%s]' \"$@\"; printf '\\r\\nCRLF\\nLF\\r\\n'; printf 'AB\\rX'");
    FileServices files(s, output);
    files.runCommand("COPY A B; touch PWNED $(touch PWNED) `touch PWNED` > PWNED");
    std::filesystem::current_path(previous);
    EXPECT_EQ(entriesOf(drive.path()), std::set<std::string>{"echo-comspec"});
    // Line ends reach the output as the command wrote them.
    EXPECT_EQ(output.text(), "[/C][COPY A B; touch PWNED $(touch PWNED) `touch PWNED` > PWNED]\r\nCRLF\nLF\r\nAB\rX");
}

// The interpreter's exit status is handed back as it ended, a signal's
// end as 128 + its number.
TEST_F(CommandFixture, ComspecsExitStatusIsReturned) {
    for (const auto& [body, status] : std::vector<std::pair<std::string, int>>{
             {"exit 0", 0}, {"exit 3", 3}, {"kill -9 $$", 128 + SIGKILL}}) {
        SCOPED_TRACE(body);
        DosSettings s = settings();
        s.comspec = echoInterpreter(body);
        FileServices files(s, output);
        EXPECT_EQ(files.runCommand("COPY A B"), status);
    }
}

TEST_F(CommandFixture, OutputArrivesInCodePage437) {
    // UTF-8 from the host: a character cut across two reads arrives once,
    // one without a glyph as '?', and a last byte that never became a
    // character as it was.
    DosSettings s = settings();
    s.comspec = echoInterpreter("printf 'caf\\303'; sleep 0.2; printf '\\251 \\342\\224\\202 \\342\\202\\254 \\303'");
    FileServices files(s, output);
    files.runCommand("X");
    EXPECT_EQ(output.text(), "caf\x82 \xb3 ? \xc3");
}

TEST_F(CommandFixture, ALongLineOrAMissingInterpreterIsIllegalFunctionCall) {
    FileServices builtin(settings(), output);
    EXPECT_EQ(codeOf([&] { builtin.runCommand("REM " + std::string(121, 'x')); }), 5) << "125 characters";
    EXPECT_EQ(codeOf([&] { builtin.runCommand("REM " + std::string(120, 'x')); }), 0) << "124 characters";

    DosSettings s = settings();
    s.comspec = (drive / "NO-SUCH-COMMAND.COM").string();
    FileServices missing(s, output);
    EXPECT_EQ(codeOf([&] { missing.runCommand("COPY A B"); }), 5);

    writeFile(drive / "NOT-EXECUTABLE", "#!/bin/sh\n");
    s.comspec = (drive / "NOT-EXECUTABLE").string();
    FileServices notExecutable(s, output);
    EXPECT_EQ(codeOf([&] { notExecutable.runCommand("COPY A B"); }), 5);

    s = settings();
    s.builtinInterpreter = drive / "nowhere" / "kalventor-command";
    FileServices noBuiltin(s, output);
    EXPECT_EQ(codeOf([&] { noBuiltin.runCommand("COPY A B"); }), 5);
}

// Whether a process has ended: gone, or a zombie no one has reaped yet.
bool processEnded(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const auto afterName = line.rfind(')');
    return afterName != std::string::npos && line.compare(afterName, 3, ") Z") == 0;
}

bool processEndsWithin(pid_t pid, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!processEnded(pid)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A command that never ends by itself, ended by the program's end: the end
// check throws, the command and what it started are ended, the output is
// finished, and the exception goes on.
TEST_F(CommandFixture, AHungCommandIsEndedWhenTheProgramMustEnd) {
    struct Case {
        const char* what;
        std::string script;  // prints the pids to watch, then hangs
    };
    const std::vector<Case> cases = {
        {"a sleeping interpreter and its child", "sleep 60 & echo $$ $!; wait"},
        {"one that ignores SIGTERM", "trap '' TERM; echo $$; while :; do sleep 1; done"},
        {"one that closed its output first", "echo $$; exec >/dev/null 2>&1; sleep 60"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingOutput watched;
        // The end comes a few checks after the pids have arrived.
        int checksAfterOutput = 0;
        watched.onEndCheck = [&] {
            if (!watched.pieces.empty() && watched.text().back() == '\n' && ++checksAfterOutput == 3)
                throw ProgramEnd{SIGTERM};
        };
        DosSettings s = settings();
        s.comspec = echoInterpreter(c.script);
        FileServices files(s, watched);
        const auto run = runUntilProgramEnd([&] { files.runCommand("HANG"); });
        EXPECT_EQ(run.signal, SIGTERM);
        EXPECT_LT(run.took, std::chrono::seconds(10)) << "not the 60 s of the command";
        EXPECT_EQ(watched.finishes, 1);
        std::istringstream pids(watched.text());
        int watchedPids = 0;
        for (pid_t pid; pids >> pid; ++watchedPids) EXPECT_TRUE(processEndsWithin(pid, std::chrono::seconds(5))) << pid;
        EXPECT_GE(watchedPids, 1) << watched.text();
    }
}

TEST_F(CommandFixture, WhatACommandLeavesRunningInTheBackgroundIsNotWaitedFor) {
    // The background program keeps the output pipe open after the command
    // itself has ended.
    DosSettings s = settings();
    s.comspec = echoInterpreter("sleep 30 & echo $!");
    FileServices files(s, output);
    const auto run = runUntilProgramEnd([&] { files.runCommand("START"); });
    EXPECT_EQ(run.signal, 0);
    EXPECT_LT(run.took, std::chrono::seconds(10)) << "not the 30 s of the background program";
    const pid_t background = std::stoi(output.text());
    EXPECT_FALSE(processEnded(background)) << "a normal end leaves it alone";
    ::kill(background, SIGKILL);
}

// From a shell: the rest of the arguments are the line; drives come from the
// environment, C: the working directory by default.
TEST_F(CommandFixture, TheInterpreterWorksFromAShell) {
    writeFile(drive / "A.TXT", "a\r\n");
    const std::string command = "cd '" + drive.path().string() + "' && env -u KALVENTOR_DRIVE_C '" +
                                KALVENTOR_COMMAND_PATH + "' COPY a.txt b.txt > out.txt";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(readFile(drive / "B.TXT"), "a\r\n");
    EXPECT_EQ(readFile(drive / "out.txt"), "        1 file(s) copied\r\n");
}

// A source that fails as it is read is named as the culprit, not the target.
// Reading a process's own memory file at offset 0 fails with EIO.
TEST_F(CommandFixture, AReadErrorOfTheSourceNamesTheSource) {
    DosSettings s = settings();
    s.drives['D'] = "/proc/self";
    std::string said;
    EXPECT_EQ(dos::interpretCommandLine("COPY D:\\MEM C:\\MEM.OUT", s, said), 1);
    EXPECT_EQ(said, "Device I/O error - D:\\MEM\r\n        0 file(s) copied\r\n");
    EXPECT_EQ(entriesOf(drive.path()), std::set<std::string>{});
}

// The interpreter is ended by SIGTERM in the middle of a copy, on a system
// without /proc, where the new file has a name while it is written: the name
// goes with it, the target was never made, and the signal ends the process.
TEST_F(CommandFixture, ATerminatedCopyLeavesNoTemporary) {
    writeFile(drive / "BIG.TXT", std::string(64 << 20, 'x'));
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, drive.path().c_str(), IN_CREATE), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::umount2("/proc", MNT_DETACH) != 0)
            ::_exit(2);
        ::setenv("KALVENTOR_DRIVE_C", drive.path().c_str(), 1);
        ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // the leak checker needs /proc
        ::execl(KALVENTOR_COMMAND_PATH, "kalventor-command", "/C", "COPY BIG.TXT BIG.OLD", static_cast<char*>(nullptr));
        ::_exit(3);
    }
    struct pollfd ready{watch, POLLIN, 0};
    const bool created = ::poll(&ready, 1, 20000) == 1;
    ::kill(child, SIGTERM);
    ::close(watch);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(created) << "the copy never made its temporary";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)
        << "the copy must end by the signal, mid-copy; exit status " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    EXPECT_EQ(entriesOf(drive.path()), std::set<std::string>{"BIG.TXT"});
}

}  // namespace
}  // namespace kalventor::testing
