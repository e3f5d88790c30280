#include "platform/dos/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

extern char** environ;

namespace kalventor::dos {

namespace {

int waitForChild(pid_t pid) noexcept {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return 0;
    return status;
}

std::vector<char*> pointers(const std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (const auto& s : strings) result.push_back(const_cast<char*>(s.c_str()));
    result.push_back(nullptr);
    return result;
}

}  // namespace

int spawnChild(const std::string& program, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment, ChildInput input, ChildOutput output, Child& child) {
    int inputPipe[2] = {-1, -1};
    int outputPipe[2] = {-1, -1};
    if (input == ChildInput::pipe && ::pipe2(inputPipe, O_CLOEXEC) != 0) return errno;
    UniqueFd inputRead(inputPipe[0]), inputWrite(inputPipe[1]);
    if (output == ChildOutput::pipe && ::pipe2(outputPipe, O_CLOEXEC) != 0) return errno;
    UniqueFd outputRead(outputPipe[0]), outputWrite(outputPipe[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input == ChildInput::pipe)
        posix_spawn_file_actions_adddup2(&actions, inputRead.get(), STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (output == ChildOutput::pipe)
        posix_spawn_file_actions_adddup2(&actions, outputWrite.get(), STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, reset;
    sigemptyset(&none);
    sigemptyset(&reset);
    for (const int signal : signalsResetInChildren) sigaddset(&reset, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &reset);
    // A group of its own, so that ending it ends what it started too.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    auto argv = pointers(arguments);
    auto envp = pointers(environment);
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) return error;
    child = Child{};
    child.pid_ = pid;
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
    pid_ = -1;
}

bool Child::awaitEnd(std::chrono::milliseconds limit, const std::function<void()>& meanwhile) {
    constexpr std::chrono::milliseconds step{10};
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        reapIfEnded();
        if (!running()) return true;
        if (meanwhile) meanwhile();
        if (std::chrono::steady_clock::now() >= deadline) return false;
        ::poll(nullptr, 0, static_cast<int>(step.count()));
    }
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
    status_ = waitForChild(std::exchange(pid_, -1));
}

std::vector<std::string> currentEnvironment() {
    std::vector<std::string> result;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) result.emplace_back(*entry);
    return result;
}

}  // namespace kalventor::dos
