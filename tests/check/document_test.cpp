// A document checked as it is in memory, with the other start-up file as it
// is on the drive.
#include <gtest/gtest.h>

#include "check/boot_check.h"
#include "check/program_drives.h"
#include "host_files.h"
#include "temp_dir.h"

namespace kalventor {
namespace {

using testing::TempDir;

// Checks lines held in memory against a temporary directory that stands for drive C:. texts()
// passes the lines to checkDocument() under a DOS name and reduces each finding to "line: text",
// leaving out file and severity. drives() builds a new ProgramDrives for every check, so a test
// can write a file between two calls and compare the results. The last test goes through
// checkStartUpFiles() instead, because line ends can only be seen in the bytes of a file, not in a
// list of lines.
struct Drive {
    TempDir directory;
    check::ProgramDrives drives() const {
        DosSettings settings;
        settings.drives['C'] = directory.path();
        return check::ProgramDrives(settings);
    }
    std::vector<std::string> texts(std::string_view name, const std::vector<std::string>& lines) const {
        std::vector<std::string> found;
        for (const auto& finding : check::checkDocument(name, lines, drives()).findings)
            found.push_back(std::to_string(finding.line) + ": " + finding.text);
        return found;
    }
};

TEST(Document, ABatchFileOtherThanAutoexecHasThePathAutoexecLeaves) {
    Drive drive;
    testing::writeFile(drive.directory / "DOS/MOUSE.COM", "");
    testing::writeFile(drive.directory / "UTIL/TOOL.EXE", "");
    const std::vector<std::string> games{"MOUSE", "TOOL", "CD UTIL", "TOOL"};
    EXPECT_EQ(drive.texts("C:\\GAMES.BAT", games),
              (std::vector<std::string>{"1: Bad command or file name: MOUSE (looked for in C:\\)",
                                        "2: Bad command or file name: TOOL (looked for in C:\\)"}));
    testing::writeFile(drive.directory / "AUTOEXEC.BAT", "PATH C:\\DOS\r\n");
    EXPECT_EQ(drive.texts("C:\\GAMES.BAT", games),
              (std::vector<std::string>{"2: Bad command or file name: TOOL (looked for in C:\\, C:\\DOS\\)"}));
    // AUTOEXEC.BAT itself starts with no PATH, whatever is on the disk.
    EXPECT_EQ(drive.texts("C:\\AUTOEXEC.BAT", {"MOUSE"}),
              (std::vector<std::string>{"1: Bad command or file name: MOUSE (looked for in C:\\)"}));
}

TEST(Document, GotoConfigIsCheckedAgainstTheConfigurationsOnTheDrive) {
    Drive drive;
    // The menu offers WORK and GAMES, so GOTO %CONFIG% can jump to either label. The batch file
    // below has :WORK alone, which leaves GAMES without one.
    testing::writeFile(drive.directory / "CONFIG.SYS", "[MENU]\r\nMENUITEM=WORK\r\nMENUITEM=GAMES\r\n[WORK]\r\n[GAMES]\r\n");
    EXPECT_EQ(drive.texts("C:\\AUTOEXEC.BAT", {"GOTO %CONFIG%", ":WORK"}),
              (std::vector<std::string>{"1: GOTO %CONFIG%: no label :GAMES for configuration [GAMES]"}));
}

TEST(Document, TheDocumentInMemoryIsCheckedNotTheFileOnTheDrive) {
    Drive drive;
    testing::writeFile(drive.directory / "COMMAND.COM", "");
    testing::writeFile(drive.directory / "CONFIG.SYS", "DEVICE=C:\\MISSING.SYS\r\n");
    // The name is matched in lower case and without a drive. Were the file on the drive read
    // instead, its MISSING.SYS would give a finding.
    EXPECT_EQ(drive.texts("config.sys", {"FILES=30"}), std::vector<std::string>{});
    EXPECT_EQ(drive.texts("C:\\CONFIG.SYS", {"DEVICE=C:\\OTHER.SYS"}),
              std::vector<std::string>{"1: Bad or missing C:\\OTHER.SYS"});
    // Checking a document under the file's name must not write that document to the drive.
    EXPECT_EQ(testing::readFile(drive.directory / "CONFIG.SYS"), "DEVICE=C:\\MISSING.SYS\r\n");
}

// Line ends are judged as the line reader takes them: by the first one,
// before any Ctrl-Z.
TEST(StartUpFiles, LinesEndedByLfAloneAreAWarning) {
    const struct {
        std::string bytes;
        bool warned;
    } cases[] = {{"FILES=30\nBUFFERS=20\n", true},
                 {"FILES=30\r\nBUFFERS=20\n", false},
                 {"FILES=30\x1A\n", false},
                 {"FILES=30", false}};
    for (const auto& c : cases) {
        Drive drive;
        testing::writeFile(drive.directory / "COMMAND.COM", "");
        testing::writeFile(drive.directory / "CONFIG.SYS", c.bytes);
        const auto findings = check::checkStartUpFiles(drive.drives());
        const std::vector<check::Finding> warning{
            {"C:\\CONFIG.SYS", 1, check::Severity::warning, "the lines end in LF alone; DOS needs CR LF"}};
        EXPECT_EQ(findings, c.warned ? warning : std::vector<check::Finding>{}) << c.bytes;
    }
}

}  // namespace
}  // namespace kalventor
