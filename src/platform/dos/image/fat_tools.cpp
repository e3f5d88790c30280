#include "platform/dos/image/fat_tools.h"

#include <sys/wait.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
#include <cstdlib>

#include "platform/dos/child_process.h"
#include "platform/dos/unique_fd.h"
#include "platform/dos_error.h"

namespace kalventor::dos::image {

namespace {

constexpr int hostFileFd = 3;
constexpr int imageFd = 4;
constexpr std::chrono::milliseconds toolTimeLimit{30'000};

constexpr std::array<const char*, 7> toolNames{"mtype", "mcopy", "mdel", "mren", "mdir", "mattrib", "mshowfat"};

// The tools' settings, whatever the user's mtools files say: no sanity checks
// that refuse images whose geometry is unusual, no long names for new files
// (DOS cannot see them; a save gives a file back the one it had), no waiting for a lock, no per-user configuration,
// and UTF-8 names in listings so that a character outside ASCII can be told
// from a replacement.
constexpr const char* noLongNames = "MTOOLS_NO_VFAT=1";
constexpr std::array<const char*, 6> fixedEnvironment{
    "MTOOLS_SKIP_CHECK=1", noLongNames, "MTOOLS_LOCK_TIMEOUT=1",
    "MTOOLSRC=/dev/null",  "HOME=/nonexistent", "LC_ALL=C.UTF-8",
};

// What a tool wrote to `fd`; false when it cannot all be read back.
bool readAll(const HostCalls& calls, int fd, std::string& text) {
    if (calls.lseek(fd, 0, SEEK_SET) != 0) return false;
    char buffer[4096];
    for (;;) {
        const ssize_t got = calls.read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

UniqueFd memoryFile(const HostCalls& calls, const char* name) {
    UniqueFd file(calls.memfd_create(name, MFD_CLOEXEC));
    if (!file) throw DosError(ErrorCode::outOfMemory);
    return file;
}

}  // namespace

FatTools::FatTools(const std::string& searchPath, const HostCalls& calls) : calls_(&calls) {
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
                      int hostFile, NewNames names) const {
    const HostCalls& calls = *calls_;
    const std::string program = programOf(tool);
    std::vector<std::string> argv{program, "-i", "/dev/fd/" + std::to_string(imageFd) + "@@" + std::to_string(volume.offset)};
    argv.insert(argv.end(), arguments.begin(), arguments.end());

    UniqueFd collected;
    if (output == -1) {
        collected = memoryFile(calls, "kalventor-tool-output");
        output = collected.get();
    }
    const UniqueFd messages = memoryFile(calls, "kalventor-tool-messages");
    std::vector<std::string> environment = environment_;
    if (names == NewNames::longToo)
        std::replace(environment.begin(), environment.end(), std::string(noLongNames), std::string("MTOOLS_NO_VFAT=0"));
    ChildStart start{program, argv, environment, {{STDERR_FILENO, messages.get()}, {imageFd, volume.image}}, true};
    if (output >= 0) start.descriptors[STDOUT_FILENO] = output;
    if (hostFile >= 0) start.descriptors[hostFileFd] = hostFile;
    Child child;
    const int error = calls.startTool(start, child);
    if (error == ENOMEM) throw DosError(ErrorCode::outOfMemory);
    if (error == EMFILE || error == ENFILE) throw DosError(ErrorCode::tooManyFiles);
    if (error != 0) throw DosError(ErrorCode::diskNotReady);

    // A tool that runs past the limit (a damaged image can send it round a
    // loop of clusters forever) is killed and counts as failed.
    const int status = child.waitToEnd(toolTimeLimit);
    ToolRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // An output that cannot be read back is no result; the messages only
    // choose the code of a failure, and without them it is an I/O error.
    if (collected && !readAll(calls, collected.get(), run.output)) throw DosError(ErrorCode::deviceIoError);
    if (!readAll(calls, messages.get(), run.messages)) run.messages.clear();
    return run;
}

}  // namespace kalventor::dos::image
