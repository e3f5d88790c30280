// KALVENTOR: the editor for a DOS machine's start-up files, in a terminal.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/run_program.h"
#include "command_line.h"
#include "platform/console.h"
#include "platform/dos/file_services.h"
#include "platform/program_end.h"
#include "platform/terminal/process_end.h"
#include "platform/terminal/terminal_device.h"
#include "program/program.h"
#include "view/command_screen.h"

int main(int argc, char** argv) {
    using namespace kalventor;
    auto commandLine = readCommandLine(argc, argv);
    if (const int* exitStatus = std::get_if<int>(&commandLine)) return *exitStatus;
    StartingPoint& start = std::get<StartingPoint>(commandLine);

    std::optional<ErrorCode> failure;
    // What the file services have to tell once the terminal is given back,
    // taken from them on the way out however the program ends.
    std::vector<std::string> notices;
    struct NoticesTaken {
        FileServices& files;
        std::vector<std::string>& into;
        ~NoticesTaken() { into = files.takeNotices(); }
    };
    const auto printNotices = [&notices] {
        for (const std::string& notice : notices) std::fprintf(stderr, "%s\n", notice.c_str());
    };
    try {
        // Declared in this order so that the terminal is given back last,
        // after every file is closed.
        TerminalDevice terminal;
        Console console(terminal);
        CommandScreen commandScreen(console);
        FileServices files(std::move(start.settings), commandScreen);
        const NoticesTaken taken{files, notices};
        // On the heap: its 15 KB in this frame would lie beneath every call
        // the program makes, curses' start-up with its 32 KiB terminfo
        // buffer among them, and keep that much more stack resident.
        const auto program = std::make_unique<Program>(console, files);
        failure = runProgram(*program, start.document).unhandledError;
    } catch (const TerminalUnavailable& error) {
        std::fprintf(stderr, "kalventor: %s\n", error.what());
        return 1;
    } catch (const ProgramEnd& end) {
        // Ended from outside: every destructor has run by now, the terminal's
        // last. Where the unsaved edits went, on the user's own screen; then
        // the process ends as the signal would have ended it.
        if (!end.notice.empty()) std::fprintf(stderr, "%s\n", end.notice.c_str());
        printNotices();
        terminal::endProcess(end);
    }
    printNotices();
    // A failure that no error handler took: its message, once the terminal
    // shows the user's own screen again.
    if (failure) {
        const std::string_view message = errorMessage(*failure);
        std::fprintf(stderr, "\n%.*s\n", static_cast<int>(message.size()), message.data());
        return 1;
    }
    return 0;
}
