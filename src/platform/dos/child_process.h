#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/dos/unique_fd.h"

namespace kalventor::dos {

enum class ChildInput { none, pipe };         // none: /dev/null
enum class ChildOutput { discarded, pipe };   // stdout and stderr together

struct Child {
    pid_t pid = -1;
    UniqueFd input;   // the write end of the child's stdin, with ChildInput::pipe
    UniqueFd output;  // the read end of its stdout and stderr, with ChildOutput::pipe
};

// Starts a program directly, never through a shell: `arguments` are its argv
// from argv[0] on. Signals the terminal front end may ignore or block are
// reset for the child. Returns 0, or the errno why it could not start (the
// program missing or not executable, no memory), with nothing left running.
int spawnChild(const std::string& program, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment, ChildInput input, ChildOutput output, Child& child);

// Waits for the child to end; its wait status.
int waitForChild(pid_t pid) noexcept;

// This process's environment as NAME=value strings.
std::vector<std::string> currentEnvironment();

// Writes all of `bytes` to a pipe or file with SIGPIPE held off, so a reader
// that has gone away gives EPIPE instead of ending the program. 0 or errno.
int writeAll(int fd, const char* bytes, std::size_t size) noexcept;

}  // namespace kalventor::dos
