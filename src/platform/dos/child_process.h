#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/unique_fd.h"

namespace kalventor::dos {

enum class ChildInput { none, pipe };         // none: /dev/null
enum class ChildOutput { discarded, pipe };   // stdout and stderr together

// A started program, in a process group of its own with whatever it starts.
// Invariant: while it runs and is owned, nothing leaves it behind: the
// destructor (an exception unwinding a wait, too) ends the group with SIGTERM,
// with SIGKILL when it has not ended a second later, and reaps the child.
class Child {
public:
    Child() = default;
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    ~Child();

    pid_t pid() const noexcept { return pid_; }
    // Started and not yet reaped.
    bool running() const noexcept { return pid_ > 0; }
    // Reaps the child when it has ended; never waits.
    void reapIfEnded() noexcept;
    // Waits up to `limit` for the child to end, calling `meanwhile` about
    // every 10 ms. Whatever `meanwhile` throws goes on, and the child, still
    // owned, is ended by the destructor. True once it has ended.
    bool awaitEnd(std::chrono::milliseconds limit, const std::function<void()>& meanwhile = {});
    // Waits for the child to end; one still running after `limit`, when
    // there is one, is killed with its group at once (SIGKILL). Its wait
    // status; -1 when it cannot be waited for.
    int waitToEnd(std::optional<std::chrono::milliseconds> limit = std::nullopt) noexcept;
    // How the child ended (its wait status), once it has been reaped; 0 when
    // someone else reaped it.
    int status() const noexcept { return status_; }

    UniqueFd input;   // the write end of the child's stdin, with ChildInput::pipe
    UniqueFd output;  // the read end of its stdout and stderr, with ChildOutput::pipe

private:
    friend int startChild(const struct ChildStart&, Child&);
    void terminate() noexcept;

    pid_t pid_ = -1;
    int status_ = 0;
};

// The signals a started program gets with their default action, whatever
// this process does with them while it runs.
inline constexpr int signalsResetInChildren[] = {SIGPIPE, SIGINT,  SIGQUIT, SIGTERM, SIGHUP, SIGWINCH,
                                                 SIGCHLD, SIGTSTP, SIGTTIN, SIGTTOU, SIGXFSZ};

// How a program is started: directly, never through a shell.
struct ChildStart {
    std::string program;
    std::vector<std::string> arguments;  // its argv, from argv[0] on
    std::vector<std::string> environment;
    // The child's descriptor numbers, each with the open file of this
    // process it gets; 0, 1 and 2 that are not given are /dev/null, and no
    // other file of this process reaches the child.
    std::map<int, int> descriptors;
    // A session of its own, with no controlling terminal, rather than only
    // a process group of its own.
    bool ownSession = false;
};

// Starts the program. Signals the terminal front end may ignore or block are
// reset for the child. Returns 0, or the errno why it could not start (the
// program missing or not executable, no memory, no descriptors), with nothing
// left running.
int startChild(const ChildStart& start, Child& child);

// startChild with its standard input and its standard output and error
// together each /dev/null or a pipe to this process.
int spawnChild(const std::string& program, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment, ChildInput input, ChildOutput output, Child& child);

// This process's environment as NAME=value strings.
std::vector<std::string> currentEnvironment();

}  // namespace kalventor::dos
