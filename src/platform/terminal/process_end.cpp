#include "platform/terminal/process_end.h"

#include <signal.h>

#include <cstdlib>

namespace kalventor::terminal {

void endProcess(const ProgramEnd& end) noexcept {
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    ::sigaction(end.signal, &defaultAction, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, end.signal);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(end.signal);
    // A signal whose default action is not to end the process: the shell's
    // convention for an end by signal.
    std::_Exit(128 + end.signal);
}

}  // namespace kalventor::terminal
