/*
 * Starts programs with posix_spawn and looks after them until they are reaped. spawnChild makes
 * the pipes and hands the child's ends to startChild, which sets descriptors, signals and process
 * group and stores the new pid in a Child. From then on pid_ is the shared state: a positive value
 * means there is a process still to signal or reap, and the paths that reap it set pid_ back to
 * -1. Destroying or assigning over a running Child goes through terminate(), which relies on the
 * child leading its own group.
 */
#include "platform/dos/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

extern char** environ;

namespace kalventor::dos {

namespace {

// Gives 0, the status of a normal exit with code 0, when the child cannot be waited for.
int waitForChild(pid_t pid) noexcept {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return 0;
    return status;
}

// The result borrows the strings' storage, so they must outlive it unchanged. The closing null is
// how posix_spawn finds the end of argv and envp.
std::vector<char*> pointers(const std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (const auto& s : strings) result.push_back(const_cast<char*>(s.c_str()));
    result.push_back(nullptr);
    return result;
}

}  // namespace

int startChild(const ChildStart& start, Child& child) {
    // Copies numbered above every number the child gets, so moving one into
    // place never overwrites another.
    int firstSpare = 3;
    // With numbers 0, 1 and 2 this stays 3; a child descriptor 5 raises it to 6.
    for (const auto& [number, file] : start.descriptors) firstSpare = std::max(firstSpare, number + 1);
    // The child makes its duplicates during the spawn, so the spares must stay open until
    // posix_spawn has returned.
    std::vector<UniqueFd> spares;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const auto& [number, file] : start.descriptors) {
        UniqueFd spare(::fcntl(file, F_DUPFD_CLOEXEC, firstSpare));
        if (!spare) {
            const int error = errno;
            posix_spawn_file_actions_destroy(&actions);
            return error;
        }
        // The spare's number always differs from the target's, so dup2 makes a real duplicate, and
        // that one lacks close-on-exec. The spare itself closes at the exec.
        posix_spawn_file_actions_adddup2(&actions, spare.get(), number);
        spares.push_back(std::move(spare));
    }
    for (const int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        if (!start.descriptors.contains(standard))
            posix_spawn_file_actions_addopen(&actions, standard, "/dev/null",
                                             standard == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, reset;
    sigemptyset(&none);
    sigemptyset(&reset);
    for (const int signal : signalsResetInChildren) sigaddset(&reset, signal);
    // Blocked and ignored signals both survive an exec, so the mask is emptied and the
    // dispositions are reset separately.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &reset);
    // A group of its own, so that ending it ends what it started too.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (start.ownSession) {
        // A new session also makes the child leader of a new group, so signalling -pid works here
        // as well.
        flags |= POSIX_SPAWN_SETSID;
    } else {
        // Group 0 means a group numbered by the child's own pid.
        posix_spawnattr_setpgroup(&attributes, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attributes, flags);

    auto argv = pointers(start.arguments);
    auto envp = pointers(start.environment);
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, start.program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) return error;
    // Reached only after a successful start: a failure leaves the caller's Child as it was, while
    // success ends a program it was still running.
    child = Child{};
    child.pid_ = pid;
    return 0;
}

int spawnChild(const std::string& program, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment, ChildInput input, ChildOutput output, Child& child) {
    int inputPipe[2] = {-1, -1};
    int outputPipe[2] = {-1, -1};
    if (input == ChildInput::pipe && ::pipe2(inputPipe, O_CLOEXEC) != 0) return errno;
    UniqueFd inputRead(inputPipe[0]), inputWrite(inputPipe[1]);
    if (output == ChildOutput::pipe && ::pipe2(outputPipe, O_CLOEXEC) != 0) return errno;
    UniqueFd outputRead(outputPipe[0]), outputWrite(outputPipe[1]);

    ChildStart start{program, arguments, environment, {}, false};
    if (input == ChildInput::pipe) start.descriptors[STDIN_FILENO] = inputRead.get();
    if (output == ChildOutput::pipe) {
        start.descriptors[STDOUT_FILENO] = outputWrite.get();
        start.descriptors[STDERR_FILENO] = outputWrite.get();
    }
    if (const int error = startChild(start, child)) return error;
    // Set after startChild, which replaces the whole Child. This process's copies of the child's
    // ends close on return, so the output can reach its end once the last writer is gone.
    child.input = std::move(inputWrite);
    child.output = std::move(outputRead);
    return 0;
}

Child::Child(Child&& other) noexcept
    : input(std::move(other.input)),
      output(std::move(other.output)),
      pid_(std::exchange(other.pid_, -1)),
      status_(other.status_) {}

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        // Must come before pid_ is overwritten, or the old program would be left running with no
        // owner.
        if (running()) terminate();
        input = std::move(other.input);
        output = std::move(other.output);
        pid_ = std::exchange(other.pid_, -1);
        status_ = other.status_;
    }
    return *this;
}

Child::~Child() {
    if (running()) terminate();
}

void Child::reapIfEnded() noexcept {
    if (!running()) return;
    int status;
    pid_t got;
    do got = ::waitpid(pid_, &status, WNOHANG);
    while (got < 0 && errno == EINTR);
    // ECHILD: someone else reaped it; it is gone all the same.
    if (got == pid_) status_ = status;
    else if (got < 0 && errno == ECHILD) status_ = 0;
    else return;
    // Forgetting the pid matters because the system may give a reaped number to another process.
    pid_ = -1;
}

bool Child::awaitEnd(std::chrono::milliseconds limit, const std::function<void()>& meanwhile) {
    constexpr std::chrono::milliseconds step{10};
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Checked before the deadline, so even a limit of 0 notices a child that has already
        // ended.
        reapIfEnded();
        if (!running()) return true;
        if (meanwhile) meanwhile();
        if (std::chrono::steady_clock::now() >= deadline) return false;
        ::poll(nullptr, 0, static_cast<int>(step.count()));
    }
}

int Child::waitToEnd(std::optional<std::chrono::milliseconds> limit) noexcept {
    if (!running()) return status_;
    if (limit) {
        // A pidfd becomes readable when the process ends, which lets poll wait for it with a
        // timeout.
        UniqueFd exited(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
        if (exited) {
            pollfd ended{exited.get(), POLLIN, 0};
            int ready;
            do ready = ::poll(&ended, 1, static_cast<int>(limit->count()));
            while (ready < 0 && errno == EINTR);
            // Zero from poll means the limit passed. The negative pid addresses the whole group;
            // the child alone is the fallback.
            if (ready == 0 && ::kill(-pid_, SIGKILL) != 0) ::kill(pid_, SIGKILL);
        }
    }
    int status = 0;
    pid_t got;
    do got = ::waitpid(pid_, &status, 0);
    while (got < 0 && errno == EINTR);
    pid_ = -1;
    status_ = got < 0 ? -1 : status;
    return status_;
}

void Child::terminate() noexcept {
    const auto signalGroup = [this](int signal) {
        if (::kill(-pid_, signal) != 0) ::kill(pid_, signal);
    };
    // SIGCONT too: a stopped process acts on SIGTERM only once it runs.
    signalGroup(SIGTERM);
    signalGroup(SIGCONT);
    // A second to end by itself.
    if (awaitEnd(std::chrono::seconds(1))) return;
    signalGroup(SIGKILL);
    // SIGKILL cannot be caught or ignored, so this wait needs no limit.
    status_ = waitForChild(std::exchange(pid_, -1));
}

std::vector<std::string> currentEnvironment() {
    std::vector<std::string> result;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) result.emplace_back(*entry);
    return result;
}

}  // namespace kalventor::dos
