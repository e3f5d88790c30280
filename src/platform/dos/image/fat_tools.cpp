#include "platform/dos/image/fat_tools.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>

#include "platform/dos/child_process.h"
#include "platform/dos/unique_fd.h"
#include "platform/dos_error.h"

namespace kalventor::dos::image {

namespace {

constexpr int hostFileFd = 3;
constexpr int imageFd = 4;
constexpr int firstSpareFd = 10;  // above the numbers the child's files are moved to
constexpr int toolTimeLimitMs = 30'000;

constexpr std::array<const char*, 6> toolNames{"mtype", "mcopy", "mdel", "mren", "mdir", "mattrib"};

// The tools' settings, whatever the user's mtools files say: no sanity checks
// that refuse images whose geometry is unusual, no long names for new files
// (DOS cannot see them), no waiting for a lock, no per-user configuration,
// and UTF-8 names in listings so that a character outside ASCII can be told
// from a replacement.
constexpr std::array<const char*, 6> fixedEnvironment{
    "MTOOLS_SKIP_CHECK=1", "MTOOLS_NO_VFAT=1", "MTOOLS_LOCK_TIMEOUT=1",
    "MTOOLSRC=/dev/null",  "HOME=/nonexistent", "LC_ALL=C.UTF-8",
};

std::string readAll(int fd) {
    std::string text;
    ::lseek(fd, 0, SEEK_SET);
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

UniqueFd memoryFile(const char* name) {
    UniqueFd file(::memfd_create(name, MFD_CLOEXEC));
    if (!file) throw DosError(ErrorCode::outOfMemory);
    return file;
}

// A copy of `fd` numbered above the child's own files, so moving one into
// place never overwrites another.
UniqueFd spare(int fd) {
    UniqueFd copy(::fcntl(fd, F_DUPFD_CLOEXEC, firstSpareFd));
    if (!copy) throw DosError(ErrorCode::tooManyFiles);
    return copy;
}

// Waits for the tool; one that runs past the limit (a damaged image can send
// it round a loop of clusters forever) is killed and counts as failed.
int waitWithLimit(pid_t pid) {
    UniqueFd exited(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (exited) {
        pollfd ended{exited.get(), POLLIN, 0};
        int ready;
        do {
            ready = ::poll(&ended, 1, toolTimeLimitMs);
        } while (ready < 0 && errno == EINTR);
        if (ready == 0) ::kill(pid, SIGKILL);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return status;
}

std::vector<char*> pointers(const std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (const auto& s : strings) result.push_back(const_cast<char*>(s.c_str()));
    result.push_back(nullptr);
    return result;
}

}  // namespace

FatTools::FatTools(const std::string& searchPath) {
    std::size_t start = 0;
    while (start <= searchPath.size()) {
        const auto end = std::min(searchPath.find(':', start), searchPath.size());
        if (end > start && searchPath[start] == '/') directories_.push_back(searchPath.substr(start, end - start));
        start = end + 1;
    }
    directories_.insert(directories_.end(), {"/usr/bin", "/bin"});
    environment_.assign(fixedEnvironment.begin(), fixedEnvironment.end());
    // File times on FAT are local times: the tools keep the user's zone.
    if (const char* zone = std::getenv("TZ")) environment_.push_back(std::string("TZ=") + zone);
}

std::string FatTools::programOf(Tool tool) const {
    const std::string name = toolNames[static_cast<std::size_t>(tool)];
    for (const auto& directory : directories_) {
        std::string candidate = directory + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    throw DosError(ErrorCode::diskNotReady);
}

ToolRun FatTools::run(Tool tool, const ToolVolume& volume, const std::vector<std::string>& arguments, int output,
                      int hostFile) const {
    const std::string program = programOf(tool);
    std::vector<std::string> argv{program, "-i", "/dev/fd/" + std::to_string(imageFd) + "@@" + std::to_string(volume.offset)};
    argv.insert(argv.end(), arguments.begin(), arguments.end());

    UniqueFd collected;
    if (output < 0) {
        collected = memoryFile("kalventor-tool-output");
        output = collected.get();
    }
    const UniqueFd messages = memoryFile("kalventor-tool-messages");
    const UniqueFd image = spare(volume.image);
    const UniqueFd outputCopy = spare(output);
    const UniqueFd messagesCopy = spare(messages.get());
    UniqueFd hostFileCopy;
    if (hostFile >= 0) hostFileCopy = spare(hostFile);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outputCopy.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, messagesCopy.get(), STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, image.get(), imageFd);
    if (hostFileCopy) posix_spawn_file_actions_adddup2(&actions, hostFileCopy.get(), hostFileFd);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, reset;
    sigemptyset(&none);
    sigemptyset(&reset);
    for (const int signal : signalsResetInChildren) sigaddset(&reset, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &reset);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

    auto args = pointers(argv);
    auto envp = pointers(environment_);
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error == ENOMEM) throw DosError(ErrorCode::outOfMemory);
    if (error != 0) throw DosError(ErrorCode::diskNotReady);

    const int status = waitWithLimit(pid);
    ToolRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (collected) run.output = readAll(collected.get());
    run.messages = readAll(messages.get());
    return run;
}

}  // namespace kalventor::dos::image
