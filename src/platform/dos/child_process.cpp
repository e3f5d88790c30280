#include "platform/dos/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

extern char** environ;

namespace kalventor::dos {

namespace {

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
    for (const int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGWINCH, SIGCHLD, SIGTSTP, SIGTTIN, SIGTTOU})
        sigaddset(&reset, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &reset);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    auto argv = pointers(arguments);
    auto envp = pointers(environment);
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) return error;
    child.pid = pid;
    child.input = std::move(inputWrite);
    child.output = std::move(outputRead);
    return 0;
}

int waitForChild(pid_t pid) noexcept {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return 0;
    return status;
}

std::vector<std::string> currentEnvironment() {
    std::vector<std::string> result;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) result.emplace_back(*entry);
    return result;
}

int writeAll(int fd, const char* bytes, std::size_t size) noexcept {
    sigset_t pipeSignal, old;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
    int error = 0;
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    if (error == EPIPE && !alreadyPending) {
        // Take back the SIGPIPE this write raised, so unblocking does not deliver it.
        const timespec now{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return error;
}

}  // namespace kalventor::dos
