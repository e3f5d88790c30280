/*
 * Writes bytes to a descriptor in a loop while SIGPIPE is blocked in the calling thread, and
 * returns failures as errno values.
 */
#include "platform/write_all.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace kalventor {

// The view is this function's own copy, so the caller learns of an error but not how much was
// left.
int writeAll(int fd, std::string_view bytes) noexcept { return writeUntilBlocked(fd, bytes); }

int writeUntilBlocked(int fd, std::string_view& bytes) noexcept {
    sigset_t pipeSignal, old;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE already pending is not from this write and must stay pending.
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
    int error = 0;
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            error = written < 0 ? errno : EIO;
            break;
        }
        // Shortening the caller's view after each write leaves exactly the unwritten rest in it
        // when the loop breaks.
        bytes.remove_prefix(static_cast<std::size_t>(written));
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

}  // namespace kalventor
