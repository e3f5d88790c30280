// The program's command line, run as a real process: what it prints, where,
// and with which exit status, before any screen is drawn.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "case_names.h"

namespace kalventor {
namespace {

using namespace std::chrono_literals;

enum class Input { nothing, terminal };
enum class Output { pipe, fullDisk };

struct Finished {
    // It also stays -1 when the program is ended by a signal of its own, so no expected status can
    // match by chance.
    int exitStatus = -1;  // -1: killed after the time limit, or not started
    std::string out;
    std::string err;
};

// Runs the program with `arguments`, standard input /dev/null or a pseudo-
// terminal, and both outputs into pipes that are read until it ends.
Finished run(const std::vector<std::string>& arguments, Input input, Output output = Output::pipe) {
    int outPipe[2], errPipe[2];
    // O_CLOEXEC keeps the original pipe ends from passing to the program; the copies that dup2
    // makes below lose the flag and survive as its outputs.
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) return {};
    int master = -1, slave = -1;
    if (input == Input::terminal) {
        // The pseudo-terminal has exactly the 80 x 25 that the program's messages name as the
        // least size, so its size gives no reason for a refusal.
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) return {};
    }
    const int in = input == Input::terminal ? slave : ::open("/dev/null", O_RDONLY | O_CLOEXEC);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
    // Opening /dev/full succeeds, but every write to it fails with "no space left on device",
    // which is how a full disk looks to the program.
    const int full = output == Output::fullDisk ? ::open("/dev/full", O_WRONLY | O_CLOEXEC) : -1;
    // With fullDisk nothing is connected to the output pipe, so it reads as closed at once and
    // `out` stays empty.
    posix_spawn_file_actions_adddup2(&actions, output == Output::fullDisk ? full : outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    std::vector<std::string> argv{KALVENTOR_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    // The pointers are taken only once argv is complete, since a later insertion could move the
    // strings and leave them dangling. The list must end with a null pointer for posix_spawn.
    for (auto& argument : argv) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, KALVENTOR_PATH, &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in);
    // The parent lets go of the program's ends before it reads. If it kept a write end of either
    // pipe, that pipe would never report its end and each run would last the full ten seconds.
    if (full >= 0) ::close(full);
    ::close(outPipe[1]);
    ::close(errPipe[1]);

    Finished finished;
    if (spawned == 0) {
        // Read both until they close; a program that waits at a screen
        // instead of answering is ended after the limit.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        // Both pipes are watched together: reading one to its end first could block the program
        // once the other pipe's buffer is full.
        pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
        std::string* texts[2] = {&finished.out, &finished.err};
        int open = 2;
        while (open > 0 && std::chrono::steady_clock::now() < deadline) {
            // The wait is cut into steps of 100 ms so that the deadline is looked at even when the
            // program prints nothing; a timeout (0) or an interrupted call (-1) just goes round
            // again.
            if (::poll(fds, 2, 100) <= 0) continue;
            for (int i = 0; i < 2; ++i) {
                // Any event leads to a read, not just POLLIN, because a closed pipe may report
                // POLLHUP alone and only the read that returns 0 counts it as finished.
                if (fds[i].fd < 0 || fds[i].revents == 0) continue;
                char buffer[4096];
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    texts[i]->append(buffer, static_cast<std::size_t>(n));
                } else {
                    // poll skips negative descriptors, so a finished pipe no longer wakes the
                    // loop. The real descriptor is still in outPipe or errPipe and is closed at
                    // the end.
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
        // A pipe still open here means the deadline passed. The kill has to come before waitpid,
        // which would otherwise wait for a program sitting at its screen.
        if (open > 0) ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (open == 0 && WIFEXITED(status)) finished.exitStatus = WEXITSTATUS(status);
    }
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    // The master side stays open until the program has ended; closing it earlier would hang up the
    // terminal that is its standard input. The slave side was already closed as `in`.
    if (master >= 0) ::close(master);
    return finished;
}

// Searching backwards from position 0 can match only at the very start, so the rest of the text is
// not scanned.
bool startsWith(const std::string& text, std::string_view start) { return text.rfind(start, 0) == 0; }

// Shared by the help test and the usage errors, which holds both to the same opening lines.
constexpr std::string_view usageStart =
    "Usage: kalventor [DRIVE | FILE]\n"
    "       kalventor --check [DRIVE]\n"
    "       kalventor --help | --version\n";
bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

TEST(CommandLine, HelpIsAShortUsageOnStandardOutput) {
    const Finished help = run({"--help"}, Input::nothing);
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_TRUE(startsWith(help.out, usageStart)) << help.out;
    for (const std::string_view setting : {"KALVENTOR_DRIVE_<L>", "path.img:N", "KALVENTOR_LPT1", "COMSPEC", "F1", "Alt+F"})
        EXPECT_TRUE(contains(help.out, setting)) << setting;
    EXPECT_TRUE(contains(help.out, "man kalventor")) << "where the manual is";
    EXPECT_EQ(help.err, "");
}

TEST(CommandLine, AnAnswerThatCannotBeWrittenIsAFailure) {
    for (const std::string option : {"--help", "--version"}) {
        const Finished finished = run({option}, Input::nothing, Output::fullDisk);
        EXPECT_EQ(finished.exitStatus, 1) << option;
        EXPECT_EQ(finished.err, "kalventor: cannot write to standard output\n") << option;
    }
}

TEST(CommandLine, VersionIsOneLine) {
    const Finished version = run({"--version"}, Input::nothing);
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out, "kalventor 1.0\n");
    EXPECT_EQ(version.err, "");
}

struct UsageErrorCase {
    std::string name;
    std::vector<std::string> arguments;
    std::string firstLine;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the bytes of the struct.
void PrintTo(const UsageErrorCase& c, std::ostream* os) { *os << c.name; }

class UsageError : public ::testing::TestWithParam<UsageErrorCase> {};

// An option not listed, or more than one argument: the usage on standard
// error, nothing on standard output, 2; and no screen is started, not even on
// a terminal.
TEST_P(UsageError, PrintsTheUsageOnStandardErrorAndExitsTwo) {
    // Standard output is a pipe here too, yet the usage is expected and not the message about
    // standard output, so arguments have to be judged before the terminal check.
    const Finished finished = run(GetParam().arguments, Input::terminal);
    EXPECT_EQ(finished.exitStatus, 2);
    EXPECT_EQ(finished.out, "");
    EXPECT_TRUE(startsWith(finished.err, GetParam().firstLine + "\n\n" + std::string(usageStart))) << finished.err;
}

// The argument named is the first one that does not fit: the second of two files, but the third
// after --check, which takes one drive. Control characters must come out as text: ESC becomes \x1B
// and BEL becomes \x07, while the printable "[2J" between them stays as it is.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, UsageError,
    ::testing::Values(
        UsageErrorCase{"an unknown option", {"--bogus"}, "kalventor: unexpected argument '--bogus'"},
        UsageErrorCase{"two files", {"CONFIG.SYS", "AUTOEXEC.BAT"}, "kalventor: unexpected argument 'AUTOEXEC.BAT'"},
        UsageErrorCase{"a drive and a file", {".", "CONFIG.SYS"}, "kalventor: unexpected argument 'CONFIG.SYS'"},
        UsageErrorCase{"a short option", {"-h"}, "kalventor: unexpected argument '-h'"},
        UsageErrorCase{"help with more", {"--help", "extra"}, "kalventor: unexpected argument 'extra'"},
        UsageErrorCase{"version and help", {"--version", "--help"}, "kalventor: unexpected argument '--help'"},
        UsageErrorCase{"check with two drives", {"--check", "a", "b"}, "kalventor: unexpected argument 'b'"},
        UsageErrorCase{"an empty argument", {""}, "kalventor: unexpected argument ''"},
        UsageErrorCase{"terminal controls", {"-\x1b[2J\a"}, "kalventor: unexpected argument '-\\x1B[2J\\x07'"}),
    testing::CaseName{});

// A FILE or DRIVE that cannot start the editor: one line on standard error,
// nothing else, 2, before any screen (here on a terminal).
TEST(CommandLine, ANameThatCannotStartGetsOneLineAndExitsTwo) {
    // The first and third cases name the missing directory, not the whole argument; the second
    // lies in /tmp, so that its file name is what gets refused.
    const struct {
        std::string argument;
        std::string line;
    } cases[] = {
        {"/nonexistent-kalventor/CONFIG.SYS", "kalventor: no such directory: /nonexistent-kalventor\n"},
        {"/tmp/a?b.bat", "kalventor: not a name DOS can hold (a character DOS refuses or has not): /tmp/a?b.bat\n"},
        {"/nonexistent-\x1b[2J/x", "kalventor: no such directory: /nonexistent-\\x1B[2J\n"},
    };
    for (const auto& c : cases) {
        const Finished finished = run({c.argument}, Input::terminal);
        EXPECT_EQ(finished.exitStatus, 2) << c.argument;
        EXPECT_EQ(finished.out, "") << c.argument;
        EXPECT_EQ(finished.err, c.line);
    }
}

TEST(CommandLine, StandardInputThatIsNotATerminalGetsOneLineAndExitsTwo) {
    // Neither input nor output is a terminal in this run, and the message speaks of the input, so
    // the input is checked first.
    const Finished finished = run({}, Input::nothing);
    EXPECT_EQ(finished.exitStatus, 2);
    EXPECT_EQ(finished.out, "");
    EXPECT_EQ(finished.err, "kalventor: standard input is not a terminal; run it in a terminal of at least 80 x 25\n");
}

TEST(CommandLine, StandardOutputThatIsNotATerminalGetsOneLineAndExitsTwo) {
    const Finished finished = run({}, Input::terminal);
    EXPECT_EQ(finished.exitStatus, 2);
    EXPECT_EQ(finished.out, "") << "no screen is drawn into the pipe";
    EXPECT_EQ(finished.err, "kalventor: standard output is not a terminal; run it in a terminal of at least 80 x 25\n");
}

}  // namespace
}  // namespace kalventor
