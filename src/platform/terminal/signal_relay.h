#pragma once

#include <termios.h>

#include <atomic>
#include <csignal>
#include <memory>
#include <string_view>
#include <vector>

namespace kalventor::terminal {

// Brings the process's signals to the terminal device without doing anything
// in a handler that is not async-signal-safe.
//
// Hang-up, terminate, interrupt, quit, the other signals whose default is to
// end the process (user signals, timers, the CPU limit), stop and continue
// and window changes are only noted: their number goes down a self-pipe,
// which the device polls beside the keyboard and acts on in its own time. A
// signal that ends the program also drops the output a stalled terminal
// cannot take, so that a write blocked on it goes on and the program gets to
// act. A crash (segmentation fault, abort, bus error, floating-point or
// illegal instruction, trap, bad system call) cannot wait: the handler writes
// the terminal's restore bytes, puts the tty back into its original mode and
// re-raises the signal under the handler that was there before (the default
// one, or a sanitizer's).
//
// Only one relay is active at a time; a second one throws std::logic_error.
class SignalRelay {
public:
    SignalRelay(int ttyInput, int ttyOutput, const termios& originalMode);
    ~SignalRelay();
    SignalRelay(const SignalRelay&) = delete;
    SignalRelay& operator=(const SignalRelay&) = delete;

    // Readable when a signal is waiting to be taken.
    int fd() const noexcept { return pipe_[0]; }
    // The signals noted since the last call, oldest first.
    std::vector<int> takeSignals();
    // Whether a signal may have been noted since the last takeSignals: a
    // look at memory, for the paths that run once per key.
    bool signalsWaiting() const noexcept { return notedCount_.load() != takenCount_; }

    // What a crash writes to the terminal; at most `restoreCapacity` bytes.
    static constexpr std::size_t restoreCapacity = 240;
    void setRestoreBytes(std::string_view bytes) noexcept;

    // Gives `signal` back its default action, then raises it: the process
    // ends (or stops) the way the signal makes it. Returns only after a stop
    // and the continue that follows; the relay's handler is then back.
    void raiseWithDefaultAction(int signal);

    // The signals noted for the device, and the crashes handled at once. A
    // noted signal that was ignored when the relay began stays ignored
    // (a program started under nohup keeps running on a hang-up).
    // SIGPIPE is not among them: every write to a pipe holds it off and sees
    // EPIPE (writeAll). SIGXFSZ is ignored while the relay is active, so that
    // a save past the file-size limit fails with EFBIG, reported as a full
    // disk, instead of ending the program.
    // The real-time signals, SIGRTMIN to SIGRTMAX, are noted too.
    static constexpr int noted[] = {SIGHUP,  SIGTERM, SIGINT,  SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                                    SIGPROF, SIGXCPU, SIGPOLL, SIGSTKFLT, SIGPWR,  SIGTSTP, SIGCONT, SIGWINCH};
    static constexpr int crashes[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};
    // Whether a noted signal ends the program: all but stop, continue and
    // window changes.
    static constexpr bool endsTheProgram(int signal) noexcept {
        return signal != SIGTSTP && signal != SIGCONT && signal != SIGWINCH;
    }

private:
    friend struct SignalHandlers;
    void install(int signal, void (*handler)(int), int flags);

    int pipe_[2] = {-1, -1};
    std::atomic<unsigned> notedCount_{0};  // counted by the handler
    unsigned takenCount_ = 0;              // as it stood when the pipe was last drained
    int ttyInput_;
    int ttyOutput_;
    termios originalMode_;
    // Two buffers, so that a crash in the middle of an update still finds a
    // whole sequence: the handler reads the one `current_` names.
    char restore_[2][restoreCapacity] = {};
    std::atomic<std::size_t> restoreLength_[2] = {0, 0};
    std::atomic<int> current_{0};
    struct sigaction previous_[NSIG] = {};
    bool installed_[NSIG] = {};
    // Left unwritten until a crash runs on it, so that it costs neither the
    // time of filling it nor resident pages.
    std::unique_ptr<char[]> alternateStack_;
};

}  // namespace kalventor::terminal
