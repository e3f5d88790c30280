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

// A CALLed batch file returns to the line after the CALL with the PATH and
// directory it set; one that CALLs itself, however far round, ends.
TEST(Document, TheLinesAfterACallHaveThePathTheCalledFileSet) {
    Drive drive;
    testing::writeFile(drive.directory / "DOS/MOUSE.COM", "");
    testing::writeFile(drive.directory / "UTIL/TOOL.EXE", "");
    testing::writeFile(drive.directory / "BAT/SETPATH.BAT", "PATH C:\\DOS\r\nCALL C:\\BAT\\LOOP\r\n");
    testing::writeFile(drive.directory / "BAT/LOOP.BAT", "CALL C:\\BAT\\SETPATH.BAT\r\nCD \\UTIL\r\n");
    const std::vector<std::string> lines{"CALL C:\\BAT\\SETPATH", "MOUSE", "TOOL", "CD \\", "TOOL"};
    const std::vector<std::string> expected{"5: Bad command or file name: TOOL (looked for in C:\\, C:\\DOS\\)"};
    EXPECT_EQ(drive.texts("C:\\AUTOEXEC.BAT", lines), expected);
    EXPECT_EQ(drive.texts("C:\\GAMES.BAT", lines), expected);
    // A batch file after AUTOEXEC.BAT has what AUTOEXEC.BAT's CALLs left.
    testing::writeFile(drive.directory / "AUTOEXEC.BAT", "CALL C:\\BAT\\SETPATH\r\n");
    EXPECT_EQ(drive.texts("C:\\GAMES.BAT", {"MOUSE", "TOOL"}), std::vector<std::string>{});
}

TEST(Document, GotoConfigIsCheckedAgainstTheConfigurationsOnTheDrive) {
    Drive drive;
    testing::writeFile(drive.directory / "CONFIG.SYS", "[MENU]\r\nMENUITEM=WORK\r\nMENUITEM=GAMES\r\n[WORK]\r\n[GAMES]\r\n");
    EXPECT_EQ(drive.texts("C:\\AUTOEXEC.BAT", {"GOTO %CONFIG%", ":WORK"}),
              (std::vector<std::string>{"1: GOTO %CONFIG%: no label :GAMES for configuration [GAMES]"}));
}

// %CONFIG% in a program's name is each configuration's name in turn, and
// %PATH% the PATH in force.
TEST(Document, ProgramsNamedByConfigAndPathAreLookedForAsEachBootNamesThem) {
    Drive drive;
    testing::writeFile(drive.directory / "BAT/WORK.BAT", "");
    testing::writeFile(drive.directory / "DOS/TOOL.EXE", "");
    const std::vector<std::string> lines{"CALL C:\\BAT\\%CONFIG%", "c:\\bat\\%config%.bat", "PATH C:\\DOS",
                                         "%PATH%\\TOOL"};
    EXPECT_EQ(drive.texts("C:\\AUTOEXEC.BAT", lines),
              (std::vector<std::string>{"1: not checked: the line uses %CONFIG%", "2: not checked: the line uses %config%"}));
    testing::writeFile(drive.directory / "CONFIG.SYS", "[MENU]\r\nMENUITEM=WORK\r\nMENUITEM=GAMES\r\n[WORK]\r\n[GAMES]\r\n");
    EXPECT_EQ(drive.texts("C:\\AUTOEXEC.BAT", lines),
              (std::vector<std::string>{"1: Bad command or file name: C:\\BAT\\GAMES (looked for in C:\\BAT\\)",
                                        "2: Bad command or file name: c:\\bat\\GAMES.bat (looked for in C:\\BAT\\)"}));
}

// A drive C: that cannot be looked at makes no name missing: the page says
// why nothing was checked.
TEST(Document, ADriveThatCannotBeReadIsNotChecked) {
    const TempDir work;
    DosSettings settings;
    settings.drives['C'] = work / "gone";
    const auto check = check::checkDocument("C:\\CONFIG.SYS", {"DEVICE=C:\\X.SYS"}, check::ProgramDrives(settings));
    const std::vector<check::Finding> expected{
        {"C:\\CONFIG.SYS", 0, check::Severity::warning, "not checked: C: no such directory: " + (work / "gone").string()}};
    EXPECT_EQ(check.findings, expected);
}

TEST(Document, TheDocumentInMemoryIsCheckedNotTheFileOnTheDrive) {
    Drive drive;
    testing::writeFile(drive.directory / "COMMAND.COM", "");
    testing::writeFile(drive.directory / "CONFIG.SYS", "DEVICE=C:\\MISSING.SYS\r\n");
    EXPECT_EQ(drive.texts("config.sys", {"FILES=30"}), std::vector<std::string>{});
    EXPECT_EQ(drive.texts("C:\\CONFIG.SYS", {"DEVICE=C:\\OTHER.SYS"}),
              std::vector<std::string>{"1: Bad or missing C:\\OTHER.SYS"});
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

// The shell's /P=file (or /P:file) names the batch file a boot runs first,
// in place of AUTOEXEC.BAT; a SHELL without it runs AUTOEXEC.BAT.
TEST(StartUpFiles, TheBatchFileTheShellRunsFirstIsChecked) {
    Drive drive;
    testing::writeFile(drive.directory / "COMMAND.COM", "");
    testing::writeFile(drive.directory / "FDAUTO.BAT", "NOPE\r\n");
    testing::writeFile(drive.directory / "AUTOEXEC.BAT", "OTHER\r\n");
    testing::writeFile(drive.directory / "FDCONFIG.SYS", "MENU 1 - one\r\nMENU 2 - two\r\n"
                                                        "1?SHELL=C:\\COMMAND.COM /E:1024 /P=C:\\FDAUTO.BAT\r\n"
                                                        "2?SHELL=C:\\COMMAND.COM /p:\\fdauto.bat\r\n");
    std::vector<std::string> texts;
    for (const auto& finding : check::checkStartUpFiles(drive.drives()))
        texts.push_back(finding.file + ":" + std::to_string(finding.line) + ": " + finding.text);
    EXPECT_EQ(texts, std::vector<std::string>{"C:\\FDAUTO.BAT:1: Bad command or file name: NOPE (looked for in C:\\)"});

    testing::writeFile(drive.directory / "FDCONFIG.SYS", "SHELL=C:\\COMMAND.COM /P\r\n");
    texts.clear();
    for (const auto& finding : check::checkStartUpFiles(drive.drives())) texts.push_back(finding.file);
    EXPECT_EQ(texts, std::vector<std::string>{"C:\\AUTOEXEC.BAT"});
}

// A file longer than the editor takes is checked as far as it is read, and
// says so; the line cut in two at the end is not judged.
TEST(StartUpFiles, AFileLongerThanTheReaderTakesIsCheckedAsFarAsItIsRead) {
    Drive drive;
    testing::writeFile(drive.directory / "COMMAND.COM", "");
    std::string text;
    while (text.size() <= 4 * 1024 * 1024) text += "FILES=30\r\n";
    testing::writeFile(drive.directory / "CONFIG.SYS", text);
    const std::vector<check::Finding> expected{
        {"C:\\CONFIG.SYS", 0, check::Severity::warning, "not checked past its first 4194304 bytes"}};
    EXPECT_EQ(check::checkStartUpFiles(drive.drives()), expected);
}

}  // namespace
}  // namespace kalventor
