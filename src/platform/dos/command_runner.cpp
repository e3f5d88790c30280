#include "platform/dos/command_runner.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/child_process.h"
#include "platform/dos/command_screen.h"
#include "platform/dos/cp437_names.h"
#include "platform/dos/host_errors.h"
#include "platform/dos_error.h"

namespace kalventor::dos {

namespace {

// Shows the output until the child has ended and nothing more is waiting: a
// program it left running in the background may keep the pipe open, and is
// not waited for.
void showOutputUntilExit(const Child& child, Console& console) {
    CommandScreen screen(console);
    bool exited = false;
    char buffer[4096];
    pollfd output{child.output.get(), POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&output, 1, exited ? 0 : 50);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ready > 0) {
            const ssize_t got = ::read(child.output.get(), buffer, sizeof buffer);
            if (got > 0) {
                screen.write(std::string_view(buffer, static_cast<std::size_t>(got)));
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            break;  // end of output, or a broken pipe
        }
        if (exited) break;
        int status;
        exited = ::waitpid(child.pid, &status, WNOHANG) == child.pid;
    }
    if (!exited) waitForChild(child.pid);
    screen.finish();
}

}  // namespace

void runCommandLine(const DosSettings& settings, Console& console, std::string_view line) {
    if (line.size() > longestCommandLine) throw DosError(ErrorCode::illegalFunctionCall);
    const bool builtin = settings.comspec.empty();
    const std::string program = builtin ? (settings.builtinInterpreter.empty() ? interpreterBesideProgram()
                                                                              : settings.builtinInterpreter)
                                              .string()
                                        : settings.comspec.string();
    auto environment = currentEnvironment();
    if (builtin) environment = environmentWithDrives(std::move(environment), settings.drives);
    Child child;
    const int error = spawnChild(program, {program, "/C", textToUtf8(line)}, environment, ChildInput::none,
                                 ChildOutput::pipe, child);
    if (error != 0) throwHostError(error, HostOperation::startingCommand);
    try {
        showOutputUntilExit(child, console);
    } catch (...) {
        // The console refused the output: the child is still waited for.
        waitForChild(child.pid);
        throw;
    }
}

}  // namespace kalventor::dos
