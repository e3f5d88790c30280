#include "platform/dos/command_runner.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos/child_process.h"
#include "platform/dos/cp437_names.h"
#include "platform/dos/host_errors.h"
#include "platform/dos/image/command_drives.h"
#include "platform/dos_error.h"

namespace kalventor::dos {

namespace {

// How long a wait for the command lasts before the end is checked again.
constexpr int pollMilliseconds = 50;

// Tells the output the command is over on every path out of the wait.
class OutputSession {
public:
    explicit OutputSession(CommandOutput& output) : output_(output) { output_.started(); }
    ~OutputSession() { output_.finished(); }
    OutputSession(const OutputSession&) = delete;
    OutputSession& operator=(const OutputSession&) = delete;

private:
    CommandOutput& output_;
};

// Hands the output on until the child has ended and nothing more is waiting:
// a program it left running in the background may keep the pipe open, and is
// not waited for. The host's UTF-8 becomes code page 437 on the way.
void passOutputUntilExit(Child& child, CommandOutput& output) {
    std::string pendingUtf8;  // a character cut in two by the end of a read
    bool outputOpen = true;
    char buffer[4096];
    pollfd pipe{child.output.get(), POLLIN, 0};
    for (;;) {
        output.checkForEnd();
        int ready = 0;
        if (outputOpen) {
            ready = ::poll(&pipe, 1, child.running() ? pollMilliseconds : 0);
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0) outputOpen = false;
        } else if (child.running()) {
            // The output has ended before the child: wait for it by polls,
            // so that the end is still seen.
            ::poll(nullptr, 0, pollMilliseconds);
        }
        if (ready > 0) {
            const ssize_t got = ::read(pipe.fd, buffer, sizeof buffer);
            if (got > 0) {
                output.write(textFromUtf8(std::string_view(buffer, static_cast<std::size_t>(got)), pendingUtf8));
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            outputOpen = false;  // end of output, or a broken pipe
        }
        if (!child.running()) break;
        child.reapIfEnded();
    }
    // Bytes that never became a character are most likely code page 437.
    if (!pendingUtf8.empty()) output.write(pendingUtf8);
}

}  // namespace

int runCommandLine(const DosSettings& settings, CommandOutput& output, std::string_view line) {
    if (line.size() > longestCommandLine) throw DosError(ErrorCode::illegalFunctionCall);
    // A host COMSPEC sees host paths, not the inside of a disk image: a line
    // naming an image drive goes to the interpreter that knows the drives.
    const auto named = dos::image::drivesNamedBy(line);
    const bool builtin = settings.comspec.empty() ||
                         std::any_of(named.begin(), named.end(), [&](char drive) { return settings.images.contains(drive); });
    const std::string program = builtin ? (settings.builtinInterpreter.empty() ? interpreterBesideProgram()
                                                                              : settings.builtinInterpreter)
                                              .string()
                                        : settings.comspec.string();
    auto environment = currentEnvironment();
    if (builtin) environment = environmentWithDrives(std::move(environment), settings.drives, settings.images);
    // Declared before the session: the output is finished first on the way
    // out, then a child still running is ended.
    Child child;
    const int error = spawnChild(program, {program, "/C", textToUtf8(line)}, environment, ChildInput::none,
                                 ChildOutput::pipe, child);
    if (error != 0) throwHostError(error, HostOperation::startingCommand);
    OutputSession session(output);
    passOutputUntilExit(child, output);
    const int status = child.status();
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

}  // namespace kalventor::dos
