#include "platform/terminal/signal_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace kalventor::terminal {

namespace {

// The relay of the running device. A signal handler receives nothing but the
// signal's number, so the one place it can find the self-pipe and the restore
// bytes is a pointer like this; it is set by the one active relay and cleared
// before that relay goes away.
std::atomic<SignalRelay*> activeRelay{nullptr};
static_assert(std::atomic<unsigned>::is_always_lock_free, "counted in a signal handler");

}  // namespace

struct SignalHandlers {
    static void note(int signal) {
        const int savedErrno = errno;
        if (SignalRelay* relay = activeRelay.load()) {
            relay->notedCount_.fetch_add(1);
            const auto byte = static_cast<unsigned char>(signal);
            // A full pipe already holds plenty of wake-ups: losing one is fine.
            [[maybe_unused]] const ssize_t written = ::write(relay->pipe_[1], &byte, 1);
            // A terminal that takes no more output (a stalled link) holds
            // the program in a write, where it would never act on the
            // signal: what waits unsent is dropped, so the write goes on and
            // the program ends as asked, its edits rescued. Only then, and
            // only in the foreground, where the output is the program's own
            // (a background flush would stop it on SIGTTOU).
            pollfd output{relay->ttyOutput_, POLLOUT, 0};
            if (SignalRelay::endsTheProgram(signal) && ::poll(&output, 1, 0) == 0) {
                const pid_t foreground = ::tcgetpgrp(relay->ttyOutput_);
                if (foreground < 0 || foreground == ::getpgrp()) ::tcflush(relay->ttyOutput_, TCOFLUSH);
            }
        }
        errno = savedErrno;
    }

    static void crash(int signal) {
        if (SignalRelay* relay = activeRelay.load()) {
            // In the background the restore would stop on SIGTTOU instead.
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigemptyset(&ignore.sa_mask);
            ::sigaction(SIGTTOU, &ignore, nullptr);
            const int current = relay->current_.load();
            const std::size_t length = relay->restoreLength_[current].load();
            std::size_t done = 0;
            while (done < length) {
                const ssize_t n = ::write(relay->ttyOutput_, relay->restore_[current] + done, length - done);
                if (n <= 0 && errno != EINTR) break;
                if (n > 0) done += static_cast<std::size_t>(n);
            }
            ::tcsetattr(relay->ttyInput_, TCSANOW, &relay->originalMode_);
            ::sigaction(signal, &relay->previous_[signal], nullptr);
        } else {
            ::signal(signal, SIG_DFL);
        }
        // Delivered when this handler returns (or at once for a fault, which
        // recurs as the faulting instruction runs again).
        ::raise(signal);
    }
};

SignalRelay::SignalRelay(int ttyInput, int ttyOutput, const termios& originalMode)
    : ttyInput_(ttyInput), ttyOutput_(ttyOutput), originalMode_(originalMode) {
    SignalRelay* none = nullptr;
    if (!activeRelay.compare_exchange_strong(none, this))
        throw std::logic_error("only one terminal device can be active at a time");
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        activeRelay.store(nullptr);
        throw std::system_error(errno, std::generic_category(), "pipe2");
    }
    // A crash by stack overflow needs a stack of its own to run the handler
    // on; a sanitizer may have set one up already.
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
        const std::size_t size = std::max<std::size_t>(static_cast<std::size_t>(SIGSTKSZ), 64 * 1024);
        alternateStack_.reset(new char[size]);
        stack_t stack{};
        stack.ss_sp = alternateStack_.get();
        stack.ss_size = size;
        if (::sigaltstack(&stack, nullptr) != 0) alternateStack_.reset();
    }
    for (const int signal : noted) install(signal, &SignalHandlers::note, SA_RESTART);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) install(signal, &SignalHandlers::note, SA_RESTART);
    for (const int signal : crashes) install(signal, &SignalHandlers::crash, SA_ONSTACK);
    install(SIGXFSZ, SIG_IGN, 0);
}

SignalRelay::~SignalRelay() {
    for (int signal = 1; signal < NSIG; ++signal)
        if (installed_[signal]) ::sigaction(signal, &previous_[signal], nullptr);
    activeRelay.store(nullptr);
    if (alternateStack_) {
        stack_t disable{};
        disable.ss_flags = SS_DISABLE;
        ::sigaltstack(&disable, nullptr);
    }
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

void SignalRelay::install(int signal, void (*handler)(int), int flags) {
    if (!installed_[signal]) {
        ::sigaction(signal, nullptr, &previous_[signal]);
        if (endsTheProgram(signal) && previous_[signal].sa_handler == SIG_IGN) return;
    }
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    installed_[signal] = true;
}

std::vector<int> SignalRelay::takeSignals() {
    // Counted before the pipe is drained: a signal in between is seen now or
    // at the next look, never lost.
    takenCount_ = notedCount_.load();
    std::vector<int> signals;
    unsigned char bytes[64];
    for (;;) {
        const ssize_t n = ::read(pipe_[0], bytes, sizeof bytes);
        if (n <= 0) break;  // EAGAIN: drained
        signals.insert(signals.end(), bytes, bytes + n);
    }
    return signals;
}

void SignalRelay::setRestoreBytes(std::string_view bytes) noexcept {
    const int next = 1 - current_.load();
    const std::size_t length = std::min(bytes.size(), restoreCapacity);
    std::memcpy(restore_[next], bytes.data(), length);
    restoreLength_[next].store(length);
    current_.store(next);
}

void SignalRelay::raiseWithDefaultAction(int signal) {
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    ::sigaction(signal, &defaultAction, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    // Still here: the signal stops rather than ends (or was blocked after all).
    if (installed_[signal]) install(signal, &SignalHandlers::note, SA_RESTART);
}

}  // namespace kalventor::terminal
