// The real start-up files, each checked as its machine's start-up file over
// an empty drive (every program they name is missing, and nothing else is
// an error) and over a drive that holds those programs (no error).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "check/boot_check.h"
#include "check/program_drives.h"
#include "platform/dos/cp437_names.h"
#include "host_files.h"
#include "temp_dir.h"

namespace kalventor {
namespace {

using testing::TempDir;

// Checks a set of start-up files twice each and uses the errors of the first pass to build the
// drive for the second. The test copies one file to an empty temporary drive under the name
// startUpName() picks, and missingFile() turns each error text into the DOS name of the absent
// file. Those files are then created empty, and checked() must find no error and the same warnings
// and notes as before. missingFile() depends on the wording of the messages, so a change to that
// wording has to be made here too.
const char* const realFiles[] = {"01MENU.SYS",  "02BOOT.BAT",  "03RUS.SYS",   "04RUS.BAT",  "05CTRLZ.BAT", "06CTRLZ.BAT",
                                 "07NOEOL.SYS", "08FDCFG.SYS", "09PATH.BAT",  "10TURK.BAT", "11LEAD.BAT",  "12FDMENU.SYS",
                                 "13SOUND.BAT", "14TIE.BAT",   "15USB.SYS",   "16ONE.BAT"};

std::string startUpName(const std::string& real) {
    // FD is looked for first because those names end in .SYS as well: 08FDCFG.SYS becomes
    // FDCONFIG.SYS, while 01MENU.SYS becomes CONFIG.SYS.
    if (real.find("FD") != std::string::npos) return "FDCONFIG.SYS";
    return real.ends_with(".SYS") ? "CONFIG.SYS" : "AUTOEXEC.BAT";
}

std::vector<check::Finding> checked(const std::filesystem::path& drive) {
    DosSettings settings;
    settings.drives['C'] = drive;
    return check::checkStartUpFiles(check::ProgramDrives(settings));
}

// The DOS name of the file an error says is missing; empty for any other
// error.
std::string missingFile(const std::string& text) {
    const std::string interpreter = "Bad or missing Command Interpreter ";
    const std::string missing = "Bad or missing ";
    const std::string command = "Bad command or file name: ";
    // A finding in a menu block starts with its name, as in "[SAFE] Bad or missing
    // C:\DOS\NONE.SYS". The text after "] " is the message itself.
    std::string body = text.starts_with("[") ? text.substr(text.find("] ") + 2) : text;
    // Cuts off the configurations at the end, such as " (in PLAIN)". The list that starts with "
    // (looked for in " does not match and stays for the code below.
    if (const auto in = body.find(" (in "); in != std::string::npos) body.resize(in);
    // This has to come before the shorter "Bad or missing ", which the same text also starts with;
    // otherwise "Command Interpreter" would end up in the file name.
    if (body.starts_with(interpreter)) return body.substr(interpreter.size());
    if (body.starts_with(missing)) return body.substr(missing.size());
    if (!body.starts_with(command)) return {};
    const auto looked = body.find(" (looked for in ");
    if (looked == std::string::npos) return {};
    std::string word = body.substr(command.size(), looked - command.size());
    // 16 is the length of " (looked for in ". From "NOPE (looked for in C:\, C:\DOS\)" the first
    // directory is C:\, which gives C:\NOPE.COM.
    const std::string where = body.substr(looked + 16);
    std::string directory = where.substr(0, where.find_first_of(",)"));
    // The directory is already known from the list, so a path typed with the command is dropped:
    // \DOS\MOUSE.EXE leaves MOUSE.EXE. With no separator, npos + 1 is 0 and the whole word stays.
    word = word.substr(word.find_last_of("\\:") + 1);
    for (char& ch : word) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (word.find('.') == std::string::npos) word += ".COM";
    return directory + word;
}

std::vector<check::Finding> notErrors(const std::vector<check::Finding>& findings) {
    std::vector<check::Finding> kept;
    for (const auto& finding : findings)
        if (finding.severity != check::Severity::error) kept.push_back(finding);
    return kept;
}

class RealFile : public ::testing::TestWithParam<const char*> {};

TEST_P(RealFile, FindsEachMissingProgramAndNoErrorOnceTheyAreThere) {
    const TempDir drive;
    const std::string real = GetParam();
    testing::writeFile(drive / startUpName(real), testing::readFile(std::string(KALVENTOR_REALWORLD) + "/" + real));

    const auto onEmpty = checked(drive.path());
    std::vector<std::string> missing;
    for (const auto& finding : onEmpty) {
        if (finding.severity != check::Severity::error) continue;
        const std::string file = missingFile(finding.text);
        EXPECT_FALSE(file.empty()) << "not a missing program: " << check::compilerLine(finding);
        if (!file.empty()) missing.push_back(file);
    }
    for (const auto& file : missing) {
        // Drops "C:\", so that C:\DOS\ANSI.SYS becomes DOS/ANSI.SYS below the drive's directory. A
        // file named by several errors is simply written again.
        std::string host = file.substr(3);
        for (char& ch : host)
            if (ch == '\\') ch = '/';
        testing::writeFile(drive / dos::nameToHost(host), "");
    }
    const auto onFull = checked(drive.path());
    for (const auto& finding : onFull)
        EXPECT_NE(finding.severity, check::Severity::error) << check::compilerLine(finding);
    // The programs being there changes nothing else.
    EXPECT_EQ(notErrors(onEmpty), notErrors(onFull));
}

// Test names may hold only letters, digits and underscores, so the extension is left out:
// 01MENU.SYS runs as 01_MENU.
INSTANTIATE_TEST_SUITE_P(Files, RealFile, ::testing::ValuesIn(realFiles),
                         [](const auto& info) { return std::string(info.param).substr(0, 2) + "_" +
                                                       std::string(info.param).substr(2, std::string(info.param).find('.') - 2); });

}  // namespace
}  // namespace kalventor
