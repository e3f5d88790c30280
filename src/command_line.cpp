/*
 * Sorts the arguments into the ones that answer and end, the ones that are refused, and the ones
 * that start the editor. An int in the result is an exit status to end with; a StartingPoint is
 * handed back only at the very end, once the arguments and the terminal have both passed. The
 * tests run in that order, so help, version and the boot check work with their output piped, and a
 * bad argument is reported before a missing terminal.
 */
#include "command_line.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "check_command.h"
#include "host_text.h"
#include "platform/dos/dos_settings.h"

namespace kalventor {

namespace {

// The same number as the boot check's own "cannot run" status, so after --check the text on
// standard error is what tells the two apart.
constexpr int usageError = 2;

// Kept to what fits on one screen of a terminal; the manual has the rest.
constexpr std::string_view usage =
    "Usage: kalventor [DRIVE | FILE]\n"
    "       kalventor --check [DRIVE]\n"
    "       kalventor --help | --version\n"
    "\n"
    "A full-screen, keyboard-driven editor for the start-up files of a DOS PC,\n"
    "C:\\CONFIG.SYS and C:\\AUTOEXEC.BAT, and for any small batch file. It runs in\n"
    "a terminal of at least 80 x 25; but for --check, everything is done from\n"
    "its menus (F1: the Help list; Alt+F, Alt+E, Alt+S, Alt+H: a menu). F5, in\n"
    "the menu bar or the editor, checks the document in memory as --check\n"
    "checks the start-up files.\n"
    "\n"
    "  DRIVE  a directory, or a disk image (path.img, or path.img:N for partition\n"
    "         N), that is C: in place of KALVENTOR_DRIVE_C\n"
    "  FILE   any other file, new or not, loaded after the title screen as if\n"
    "         typed in Other files (C:\\CONFIG.SYS and C:\\AUTOEXEC.BAT with the\n"
    "         backup offer); its directory is C:, unless it lies in the drive of\n"
    "         KALVENTOR_DRIVE_C\n"
    "\n"
    "Settings (environment variables):\n"
    "  KALVENTOR_DRIVE_<L>  the host directory that is DOS drive L: (A to Z), or a\n"
    "                       FAT disk image, path.img or path.img:N for partition N.\n"
    "                       Without KALVENTOR_DRIVE_C, C: is the current directory.\n"
    "  KALVENTOR_LPT1       the printer: a file or device that printed lines are\n"
    "                       appended to, or |command to pipe each job to; unset:\n"
    "                       lp when it is on the PATH\n"
    "  COMSPEC              the command interpreter that makes the backup copies;\n"
    "                       unset: kalventor-command beside the program\n"
    "\n"
    "Options:\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "  --check [DRIVE]\n"
    "             check C:\\CONFIG.SYS, C:\\AUTOEXEC.BAT and the batch files it\n"
    "             CALLs against the drives (DRIVE, a directory or disk image, as\n"
    "             C:) without starting the editor; one finding a line, as\n"
    "             compilers write them. Exit status 0: no error, 1: an error\n"
    "             found, 2: the check cannot run\n"
    "\n"
    "The manual: man kalventor\n";

// Writes by length, so the view needs no closing NUL and a percent sign in the text is not taken
// as a format.
void print(std::FILE* stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

bool isOption(std::string_view argument) {
    return argument == "--help" || argument == "--version" || argument == "--check";
}

// A DRIVE or FILE: not empty, and not an option (a name that begins with
// "-" is reached as "./-name").
bool isName(std::string_view argument) { return !argument.empty() && argument.front() != '-'; }

// An argument as it can be shown on a terminal: the host's own text.
std::string shown(std::string_view argument) { return hostText(argument, HighBytes::utf8); }

// Standard output is written in full or the answer is a failure: a usage
// lost on a full disk is not a success.
int flushed(int status) {
    // Output to a file or pipe is buffered, so a failed write may show only at this flush. The
    // message goes to standard error because standard output is what failed.
    if (std::fflush(stdout) == 0) return status;
    std::fputs("kalventor: cannot write to standard output\n", stderr);
    return 1;
}

}  // namespace

std::variant<int, StartingPoint> readCommandLine(int argc, char** argv) {
    // An empty argument and no argument both give an empty view here, which is why the tests below
    // look at argc as well.
    const std::string_view first = argc > 1 ? argv[1] : "";
    if (argc == 2 && first == "--help") {
        print(stdout, usage);
        return flushed(0);
    }
    if (argc == 2 && first == "--version") {
        print(stdout, "kalventor " KALVENTOR_VERSION "\n");
        return flushed(0);
    }
    // The drive is passed on without the isName test, so a second argument that begins with "-" is
    // still taken as a drive. The check's status is returned unchanged.
    if ((argc == 2 || argc == 3) && first == "--check")
        return runBootCheck(argc == 3 ? std::optional<std::string>(argv[2]) : std::nullopt);
    // The index chosen below is in range only because the branches above have returned: --check
    // gets here with at least four entries in argv, and a lone option or name does not get in. So
    // "--check a b" reports b, "--help x" reports x, "-x a" reports -x, and a lone empty argument
    // reports ''.
    if (argc > 2 || (argc == 2 && !isName(first))) {
        // An option or a name is taken alone (--check with at most its
        // drive): after one, the next argument is the unexpected one.
        const char* unexpected = first == "--check" ? argv[3] : isOption(first) || isName(first) ? argv[2] : argv[1];
        std::fprintf(stderr, "kalventor: unexpected argument '%s'\n\n", shown(unexpected).c_str());
        print(stderr, usage);
        return usageError;
    }
    StartingPoint start{settingsFromEnvironment(), std::nullopt};
    if (argc == 2) {
        // A variable that is set but empty counts as not set, so C: is then free to become the
        // directory of a FILE argument.
        const char* driveC = std::getenv("KALVENTOR_DRIVE_C");
        // From here until start is assigned again its settings are moved from, so nothing in
        // between may read them.
        auto started = startingPointOf(argv[1], std::move(start.settings), driveC != nullptr && *driveC != '\0');
        if (const auto* refusal = std::get_if<StartRefusal>(&started)) {
            std::fprintf(stderr, "kalventor: %s\n", shown(refusal->message).c_str());
            return usageError;
        }
        start = std::move(std::get<StartingPoint>(started));
    }
    // Both ends are needed, keys from one and the screen on the other. When neither is a terminal,
    // the message names standard input.
    if (::isatty(STDIN_FILENO) == 0 || ::isatty(STDOUT_FILENO) == 0) {
        print(stderr, ::isatty(STDIN_FILENO) == 0
                          ? "kalventor: standard input is not a terminal; run it in a terminal of at least 80 x 25\n"
                          : "kalventor: standard output is not a terminal; run it in a terminal of at least 80 x 25\n");
        return usageError;
    }
    return start;
}

}  // namespace kalventor
