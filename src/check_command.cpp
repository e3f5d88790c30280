#include "check_command.h"

#include <cstdio>
#include <string_view>

#include "check/boot_check.h"
#include "check/program_drives.h"
#include "drive_argument.h"
#include "platform/cp437.h"
#include "platform/dos/dos_settings.h"
#include "platform/utf8.h"

namespace kalventor {

namespace {

constexpr int cannotRun = 2;

// A finding as the host's terminal shows it: code page 437 as UTF-8, and
// control characters written out, so no line of a file can send the
// terminal a command.
std::string hostText(std::string_view text) {
    std::string shown;
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        } else if (byte < 0x80) {
            shown += ch;
        } else {
            utf8::append(shown, cp437::toUnicode(byte));
        }
    }
    return shown;
}

int cannot(const std::string& why) {
    std::fprintf(stderr, "kalventor: %s\n", hostText(why).c_str());
    return cannotRun;
}

}  // namespace

int runBootCheck(const std::optional<std::string>& drive) {
    DosSettings settings = settingsFromEnvironment();
    if (drive) {
        auto withDrive = withDriveC(std::move(settings), *drive);
        if (!withDrive) return cannot("no such drive: " + *drive);
        settings = std::move(*withDrive);
    }
    const check::ProgramDrives drives(std::move(settings));
    if (const auto problem = drives.driveProblem('C')) return cannot("C: " + *problem);
    const auto findings = check::checkStartUpFiles(drives);
    for (const auto& finding : findings) std::printf("%s\n", hostText(check::compilerLine(finding)).c_str());
    if (std::fflush(stdout) != 0) return cannot("cannot write to standard output");
    return check::anyError(findings) ? 1 : 0;
}

}  // namespace kalventor
