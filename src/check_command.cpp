/*
 * Turns the settings into drives, probes C: before the check starts, then prints the findings.
 * They are all gathered before the first is printed, so a check that throws partway leaves
 * standard output empty and gives status 2.
 */
#include "check_command.h"

#include <cstdio>
#include <string_view>

#include "check/boot_check.h"
#include "check/program_drives.h"
#include "drive_argument.h"
#include "host_text.h"
#include "platform/dos/dos_settings.h"

namespace kalventor {

namespace {

constexpr int cannotRun = 2;

// A finding as the host's terminal shows it: a line of a file is code page
// 437, and sends the terminal no command.
std::string hostText(std::string_view text) { return kalventor::hostText(text, HighBytes::cp437); }

int cannot(const std::string& why) {
    std::fprintf(stderr, "kalventor: %s\n", hostText(why).c_str());
    return cannotRun;
}

}  // namespace

int runBootCheck(const std::optional<std::string>& drive) {
    DosSettings settings = settingsFromEnvironment();
    if (drive) {
        auto withDrive = withDriveC(std::move(settings), *drive);
        // Only the settings were moved from, so the drive's name is still whole for the message.
        if (!withDrive) return cannot("no such drive: " + *drive);
        settings = std::move(*withDrive);
    }
    const check::ProgramDrives drives(std::move(settings));
    if (const auto problem = drives.driveProblem('C')) return cannot("C: " + *problem);
    std::vector<check::Finding> findings;
    try {
        findings = check::checkStartUpFiles(drives);
    } catch (const check::CannotCheck& cannotCheck) {
        return cannot(cannotCheck.what());
    }
    for (const auto& finding : findings) std::printf("%s\n", hostText(check::compilerLine(finding)).c_str());
    // The flush comes before the status is chosen: findings that could not be written give 2, not
    // 0 or 1.
    if (std::fflush(stdout) != 0) return cannot("cannot write to standard output");
    return check::anyError(findings) ? 1 : 0;
}

}  // namespace kalventor
