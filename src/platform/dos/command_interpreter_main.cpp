// kalventor-command: the program's own command interpreter, used when COMSPEC
// is unset. `kalventor-command /C line` runs one line (from a shell the rest
// of the arguments form the line); with no arguments it reads lines from
// standard input until EXIT or the end. Drives are mapped as for the program.

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "platform/dos/copy_command.h"
#include "platform/dos/cp437_names.h"
#include "platform/dos/dos_name.h"
#include "platform/dos/dos_settings.h"

namespace {

// Arguments arrive as UTF-8; names are code page 437 inside.
std::string fromHost(const std::string& text) {
    std::string pending;
    std::string out = kalventor::dos::textFromUtf8(text, pending);
    return out + pending;
}

int run(const std::string& line, const kalventor::DosSettings& settings) {
    std::string output;
    const int status = kalventor::dos::interpretCommandLine(fromHost(line), settings, output);
    const std::string shown = kalventor::dos::textToUtf8(output);
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    std::fflush(stdout);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const kalventor::DosSettings settings = kalventor::settingsFromEnvironment();
    if (argc >= 2) {
        int first = 1;
        if (std::string(argv[1]) == "/C" || std::string(argv[1]) == "/c") first = 2;
        std::string line;
        for (int i = first; i < argc; ++i) line += (i > first ? " " : "") + std::string(argv[i]);
        return run(line, settings);
    }
    const bool interactive = ::isatty(STDIN_FILENO) == 1;
    std::string line;
    int status = 0;
    for (;;) {
        if (interactive) std::cout << "C:\\>" << std::flush;
        if (!std::getline(std::cin, line)) break;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto start = line.find_first_not_of(" \t");
        const auto end = line.find_last_not_of(" \t");
        if (start != std::string::npos && kalventor::dos::upperCased(line.substr(start, end - start + 1)) == "EXIT") break;
        status = run(line, settings);
    }
    return status;
}
