// kalventor-command: the program's own command interpreter, used when COMSPEC
// is unset. `kalventor-command /C line` runs one line (from a shell the rest
// of the arguments form the line); with no arguments it reads lines from
// standard input until EXIT or the end. Drives are mapped as for the program.

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include "platform/dos/copy_command.h"
#include "platform/dos/cp437_names.h"
#include "platform/dos/dos_name.h"
#include "platform/dos/dos_settings.h"

namespace {

// A terminating signal ends a copy between two blocks, so the writer's
// destructor runs and no half-written temporary stays behind; then the
// signal ends the process as it would have.
volatile std::sig_atomic_t endingSignal = 0;

constexpr int endingSignals[] = {SIGTERM, SIGHUP, SIGINT};

void noteSignal(int signal) { endingSignal = signal; }

void catchEndingSignals() {
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : endingSignals) {
        // A signal the parent had us ignore stays ignored.
        struct sigaction previous {};
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

int endAsSignalled(int status) {
    if (endingSignal == 0) return status;
    std::signal(endingSignal, SIG_DFL);
    ::raise(endingSignal);
    return 128 + endingSignal;
}

// Arguments arrive as UTF-8; names are code page 437 inside.
std::string fromHost(const std::string& text) {
    std::string pending;
    std::string out = kalventor::dos::textFromUtf8(text, pending);
    return out + pending;
}

int run(const std::string& line, const kalventor::DosSettings& settings) {
    std::string output;
    const int status = kalventor::dos::interpretCommandLine(fromHost(line), settings, output, [] { return endingSignal != 0; });
    const std::string shown = kalventor::dos::textToUtf8(output);
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    std::fflush(stdout);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const kalventor::DosSettings settings = kalventor::settingsFromEnvironment();
    catchEndingSignals();
    if (argc >= 2) {
        int first = 1;
        if (std::string(argv[1]) == "/C" || std::string(argv[1]) == "/c") first = 2;
        std::string line;
        for (int i = first; i < argc; ++i) line += (i > first ? " " : "") + std::string(argv[i]);
        return endAsSignalled(run(line, settings));
    }
    const bool interactive = ::isatty(STDIN_FILENO) == 1;
    std::string line;
    int status = 0;
    for (;;) {
        if (interactive) std::cout << "C:\\>" << std::flush;
        if (endingSignal != 0 || !std::getline(std::cin, line)) break;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto start = line.find_first_not_of(" \t");
        const auto end = line.find_last_not_of(" \t");
        if (start != std::string::npos && kalventor::dos::upperCased(line.substr(start, end - start + 1)) == "EXIT") break;
        status = run(line, settings);
    }
    return endAsSignalled(status);
}
