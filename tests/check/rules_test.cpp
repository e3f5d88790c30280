// Each rule over a few lines of CONFIG.SYS or AUTOEXEC.BAT on a small drive:
// the findings expected, and none for the common correct forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/boot_check.h"
#include "fake_drives.h"

namespace kalventor {
namespace {

using testing::FakeDrives;

// Runs tables of short start-up files through checkDocument() and compares every finding with the
// expected text. Each Case gives a file name, its lines and the findings, and the Rule fixture
// runs the three tables through one test body. All cases share one FakeDrives in memory, so
// nothing is read from disk and a program exists only if it is named here. The comparison covers
// the whole list, which makes the order of findings, their number and their wording part of what
// is tested. An empty list states that correct lines give no finding at all.
const FakeDrives& drive() {
    // Built at the first call and then shared unchanged by all cases. Adding a name can break a
    // case that needs it missing: "DEVICE=himem.sys" is an error only because HIMEM.SYS is in
    // C:\DOS and not in the root.
    static const FakeDrives files({"C:\\COMMAND.COM", "C:\\DOS\\HIMEM.SYS", "C:\\DOS\\EMM386.EXE", "C:\\DOS\\ANSI.SYS",
                                   "C:\\DOS\\COUNTRY.SYS", "C:\\DOS\\SMARTDRV.EXE", "C:\\DOS\\MOUSE.COM",
                                   "C:\\DOS\\SETUP.BAT", "C:\\UTIL\\TOOL.EXE", "C:\\INIT.BAT", "C:\\UMBPCI.SYS"});
    return files;
}

// The name becomes part of the test's name, so it must be made of letters, digits and underscores
// and be unique within its table. The file name decides whether the lines are read as a
// configuration or as a batch file.
struct Case {
    const char* name;
    const char* file;
    std::vector<std::string> lines;
    std::vector<std::string> expected;  // "line: severity: text"
};

// Writes each finding in the form of Case::expected, with the line number counted from 1. The
// order is kept as the check returns it, so two findings on one line must be listed in that order
// too.
std::vector<std::string> findingsOf(const Case& c) {
    const auto check = check::checkDocument(c.file, c.lines, drive());
    std::vector<std::string> found;
    for (const auto& finding : check.findings)
        found.push_back(std::to_string(finding.line) + ": " + std::string(check::severityName(finding.severity)) + ": " +
                        finding.text);
    return found;
}

class Rule : public ::testing::TestWithParam<Case> {};

TEST_P(Rule, FindsWhatIsExpected) { EXPECT_EQ(findingsOf(GetParam()), GetParam().expected); }

constexpr const char* config = "C:\\CONFIG.SYS";
constexpr const char* autoexec = "C:\\AUTOEXEC.BAT";

const Case configCases[] = {
    {"correct_forms", config,
     {"DEVICE=C:\\DOS\\HIMEM.SYS", "DEVICE=\\DOS\\EMM386.EXE NOEMS", "DOS=HIGH,UMB", "DEVICEHIGH /L:1,12048 =C:\\DOS\\ANSI.SYS",
      "DEVICEHIGH SIZE=1F0 C:\\DOS\\ANSI.SYS", "devicehigh=c:\\dos\\ansi.sys", "DEVICE?=C:\\DOS\\ANSI.SYS",
      "INSTALL=C:\\UTIL\\TOOL.EXE", "INSTALLHIGH=C:\\UTIL\\TOOL.EXE", "SHELL=C:\\COMMAND.COM C:\\ /P",
      "COUNTRY=044,437,C:\\DOS\\COUNTRY.SYS", "FILES=30", "BUFFERS=20,0", "STACKS=9,256", "STACKS=0,0", "FCBS=4",
      "LASTDRIVE=Z", "REM device=missing.sys", "; comment", "", "BREAK=ON", "SET TEMP=C:\\"},
     {}},
    {"missing_files", config,
     {"DEVICE=C:\\DOS\\EMM368.EXE", "DEVICE=himem.sys", "INSTALL=\\DOS\\NOPE.COM", "DEVICEHIGH /L:1 =C:\\GONE.SYS",
      "COUNTRY=049,850,C:\\DOS\\LAND.SYS", "DEVICE?=C:\\DOS\\ASK.SYS"},
     {"1: error: Bad or missing C:\\DOS\\EMM368.EXE", "2: error: Bad or missing C:\\HIMEM.SYS",
      "3: error: Bad or missing C:\\DOS\\NOPE.COM", "4: error: Bad or missing C:\\GONE.SYS",
      "4: warning: loads low: no upper memory provider is loaded before it", "5: error: Bad or missing C:\\DOS\\LAND.SYS",
      "6: error: Bad or missing C:\\DOS\\ASK.SYS"}},
    {"command_interpreter", config,
     {"SHELL=C:\\DOS\\COMMAND.COM /P"}, {"1: error: Bad or missing Command Interpreter C:\\DOS\\COMMAND.COM"}},
    {"memory_order", config,
     {"DEVICE=C:\\DOS\\EMM386.EXE RAM", "DEVICE=C:\\DOS\\HIMEM.SYS", "DEVICE=C:\\DOS\\HIMEM.SYS", "DEVICE=C:\\DOS\\EMM386.EXE"},
     {"1: error: EMM386.EXE needs HIMEM.SYS loaded before it",
      "3: warning: a second XMS driver (the first is at line 2)", "4: warning: EMM386.EXE is loaded twice (also at line 1)"}},
    {"upper_memory", config,
     {"DEVICE=C:\\DOS\\HIMEM.SYS", "DOS=HIGH,UMB", "DEVICEHIGH=C:\\DOS\\ANSI.SYS", "DEVICE=C:\\DOS\\EMM386.EXE",
      "DEVICEHIGH=C:\\DOS\\ANSI.SYS"},
     {"2: warning: DOS=UMB, but no upper memory provider is loaded (EMM386.EXE NOEMS or RAM, UMBPCI.SYS)",
      "3: warning: loads low: no upper memory provider is loaded before it",
      "5: warning: loads low: no upper memory provider is loaded before it"}},
    {"upper_memory_without_dos_umb", config,
     {"DEVICE=C:\\UMBPCI.SYS", "DEVICEHIGH=C:\\DOS\\ANSI.SYS", "DOS=HIGH"},
     {"2: warning: loads low: there is no DOS=UMB", "3: warning: DOS=HIGH, but no XMS driver is loaded: DOS loads low"}},
    {"values", config,
     {"FILES=7", "FILES=256", "BUFFERS=0", "BUFFERS=10,9", "STACKS=7,128", "STACKS=9,600", "FCBS=0", "LASTDRIVE=ZZ",
      "DOS=HIGH,UPPER", "FROBNICATE=1", "FILES=abc"},
     {"1: error: Error in CONFIG.SYS line 1: FILES= must be 8 to 255, not 7",
      "2: error: Error in CONFIG.SYS line 2: FILES= must be 8 to 255, not 256",
      "3: error: Error in CONFIG.SYS line 3: BUFFERS= must be 1 to 99, and its second value 0 to 8, not 0",
      "4: error: Error in CONFIG.SYS line 4: BUFFERS= must be 1 to 99, and its second value 0 to 8, not 10,9",
      "5: error: Error in CONFIG.SYS line 5: STACKS= must be 0,0 or 8 to 64 stacks of 32 to 512 bytes, not 7,128",
      "6: error: Error in CONFIG.SYS line 6: STACKS= must be 0,0 or 8 to 64 stacks of 32 to 512 bytes, not 9,600",
      "7: error: Error in CONFIG.SYS line 7: FCBS= must be 1 to 255, not 0",
      "8: error: Error in CONFIG.SYS line 8: LASTDRIVE= must be a drive letter, not ZZ",
      "9: error: Error in CONFIG.SYS line 9: DOS= takes HIGH, LOW, UMB or NOUMB, not HIGH,UPPER",
      "9: warning: DOS=HIGH, but no XMS driver is loaded: DOS loads low",
      "10: warning: unknown keyword FROBNICATE: DOS skips this line",
      "11: error: Error in CONFIG.SYS line 11: FILES= must be 8 to 255, not abc"}},
    {"menu_correct", config,
     {"[MENU]", "MENUITEM=WORK, Work", "MENUITEM=GAMES", "MENUDEFAULT=WORK,10", "[COMMON]", "DEVICE=C:\\DOS\\HIMEM.SYS",
      "[WORK]", "INCLUDE=SHARED", "[GAMES]", "DEVICE=C:\\DOS\\EMM386.EXE NOEMS", "[SHARED]", "FILES=30"},
     {}},
    {"menu_blocks", config,
     {"[MENU]", "MENUITEM=WORK", "MENUITEM=PLAY", "SUBMENU=MORE", "MENUDEFAULT=WORK,91", "[WORK]", "INCLUDE=NONE",
      "[WORK]", "[LOST]", "FILES=30"},
     {"3: error: [MENU] MENUITEM=PLAY: there is no block [PLAY]", "4: error: [MENU] SUBMENU=MORE: there is no block [MORE]",
      "5: warning: [MENU] MENUDEFAULT's time-out must be 0 to 90 seconds, not 91",
      "7: error: [WORK] INCLUDE=NONE: there is no block [NONE]",
      "8: warning: block [WORK] is also at line 6; DOS runs that one",
      "9: warning: block [LOST] is never run: no MENUITEM, SUBMENU or INCLUDE names it"}},
    {"menu_of_ten", config,
     {"[MENU]", "MENUITEM=A", "MENUITEM=B", "MENUITEM=C", "MENUITEM=D", "MENUITEM=E", "MENUITEM=F", "MENUITEM=G",
      "MENUITEM=H", "MENUITEM=I", "MENUITEM=J", "[A]", "[B]", "[C]", "[D]", "[E]", "[F]", "[G]", "[H]", "[I]", "[J]"},
     {"11: error: [MENU] more than 9 items in menu [MENU]: DOS shows only the first 9"}},
    // A line before the blocks that only some boots get wrong names them;
    // one in a block names the block.
    {"configurations_named", config,
     {"DEVICE=C:\\DOS\\EMM386.EXE NOEMS", "[MENU]", "MENUITEM=PLAIN", "MENUITEM=FAST", "MENUITEM=SAFE", "[PLAIN]",
      "[FAST]", "[SAFE]", "DEVICE=C:\\DOS\\NONE.SYS", "[COMMON]", "DEVICE=C:\\DOS\\HIMEM.SYS"},
     {"1: error: EMM386.EXE needs HIMEM.SYS loaded before it", "9: error: [SAFE] Bad or missing C:\\DOS\\NONE.SYS"}},
    {"some_configurations", config,
     {"[MENU]", "MENUITEM=PLAIN", "MENUITEM=FAST", "MENUITEM=SAFE", "[PLAIN]", "[FAST]", "DEVICE=C:\\DOS\\HIMEM.SYS",
      "[SAFE]", "DEVICE=C:\\DOS\\HIMEM.SYS", "[COMMON]", "DEVICE=C:\\DOS\\EMM386.EXE NOEMS"},
     {"11: error: [COMMON] EMM386.EXE needs HIMEM.SYS loaded before it (in PLAIN)"}},
    {"drive_not_set", config, {"DEVICE=D:\\DRIVERS\\CD.SYS"}, {"1: warning: not checked: drive D: is not set"}},
    {"no_keyword", config, {"=HIGH"}, {"1: warning: DOS cannot read this line: it has no keyword"}},
};

// The digits before a question mark are the menu choices a line runs in. "12?DOS=HIGH" runs in
// choices 1 and 2, but HIMEM.SYS is loaded by a "2?" line only, so the warning names menu 1.
// KEYBOARD gives a note rather than the warning for an unknown keyword. In freedos_default the
// lines offer choice 1 alone, so a default of 3 matches nothing.
const Case fdconfigCases[] = {
    {"freedos_forms", "C:\\FDCONFIG.SYS",
     {"!FILES=40", "MENUDEFAULT=2,5", "MENU 1 - plain", "MENU 2 - with memory", "2?DEVICE=C:\\DOS\\HIMEM.SYS",
      "2?DEVICE=C:\\DOS\\EMM386.EXE NOEMS", "12?DOS=HIGH", "1?SHELLHIGH=C:\\COMMAND.COM", "DOSDATA=UMB", "KEYBOARD=US"},
     {"7: warning: DOS=HIGH, but no XMS driver is loaded: DOS loads low (in menu 1)",
      "10: note: not checked: KEYBOARD is a form this check does not read"}},
    {"freedos_default", "C:\\FDCONFIG.SYS", {"MENUDEFAULT=3,0", "MENU 1 - one", "1?FILES=30"},
     {"1: warning: MENUDEFAULT names choice 3, which no line offers"}},
};

const Case batchCases[] = {
    {"correct_forms", autoexec,
     {"@ECHO OFF", "PATH C:\\DOS;C:\\UTIL", "SET PATH=%PATH%;C:\\NC", "ECHO.", "CLS", "mouse", "TOOL /X > NUL",
      "LH /L:1 SMARTDRV", "LOADHIGH C:\\DOS\\SMARTDRV.EXE", "IF EXIST C:\\X.TXT MOUSE.COM", "IF NOT ERRORLEVEL 1 TOOL",
      "IF \"%CONFIG%\"==\"WORK\" GOTO WORK", "CALL SETUP", "CALL C:\\INIT.BAT", "GOTO end", ":WORK", "CD \\DOS",
      "HIMEM.SYS", "CD\\", "C:", "init", ":END", "REM nothing", ":: a comment", "TYPE A.TXT | MORE"},
     {}},
    {"missing_programs", autoexec,
     {"PATH C:\\DOS", "NOPE /X", "C:\\UTIL\\GONE.EXE", "LH \\DOS\\MOUSE.EXE", "IF EXIST A NOPE2", "CALL LOST",
      "SET PATH=", "SMARTDRV"},
     {"2: error: Bad command or file name: NOPE (looked for in C:\\, C:\\DOS\\)",
      "3: error: Bad command or file name: C:\\UTIL\\GONE.EXE (looked for in C:\\UTIL\\)",
      "4: error: Bad command or file name: \\DOS\\MOUSE.EXE (looked for in C:\\DOS\\)",
      "5: error: Bad command or file name: NOPE2 (looked for in C:\\, C:\\DOS\\)",
      "6: error: Bad command or file name: LOST (looked for in C:\\, C:\\DOS\\)",
      "8: error: Bad command or file name: SMARTDRV (looked for in C:\\)"}},
    {"current_directory", autoexec, {"CD DOS", "MOUSE", "CD ..", "MOUSE"},
     {"4: error: Bad command or file name: MOUSE (looked for in C:\\)"}},
    {"labels", autoexec, {"GOTO THERE", "GOTO :START", ":START", ":LONGLABEL1", ":LONGLABEL2", "GOTO LONGLABEL9"},
     {"1: error: Label not found: THERE", "5: warning: label LONGLABEL2 is the same as the one at line 4 in its first 8 "
                                          "characters: a GOTO never reaches this one"}},
    {"long_path", autoexec, {"PATH C:\\" + std::string(130, 'A')},
     {"1: warning: the PATH is 133 characters long; DOS keeps only 127"}},
    {"variables", autoexec, {"%RAMD%:\\TOOL.EXE", "SET X=%RAMD%", "PATH %DOSDIR%;C:\\DOS", "MOUSE", "%1"},
     {"1: note: not checked: the line uses %RAMD%",
      "3: note: not checked: the PATH uses %DOSDIR%; its other directories are searched",
      "5: note: not checked: the line uses %1"}},
    {"drive_not_set", autoexec, {"D:\\TOOLS\\X.EXE", "D:"}, {"1: warning: not checked: drive D: is not set"}},
};

std::string nameOf(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

// The prefix keeps the tables apart, so a case name such as correct_forms can be used in more than
// one of them.
INSTANTIATE_TEST_SUITE_P(Config, Rule, ::testing::ValuesIn(configCases), nameOf);
INSTANTIATE_TEST_SUITE_P(FdConfig, Rule, ::testing::ValuesIn(fdconfigCases), nameOf);
INSTANTIATE_TEST_SUITE_P(Batch, Rule, ::testing::ValuesIn(batchCases), nameOf);

TEST(DocumentKind, ChosenByTheName) {
    // The kind follows from the name alone, with or without a drive and in either case; no file of
    // that name has to exist.
    EXPECT_EQ(check::documentKindOf("C:\\CONFIG.SYS"), check::DocumentKind::configuration);
    EXPECT_EQ(check::documentKindOf("fdconfig.sys"), check::DocumentKind::configuration);
    EXPECT_EQ(check::documentKindOf("C:\\DOS\\GAMES.BAT"), check::DocumentKind::batch);
    EXPECT_EQ(check::documentKindOf("C:\\README.TXT"), check::DocumentKind::nothingToCheck);
    // The bar is not allowed in a DOS file name, and such a name gives a kind rather than a
    // failure.
    EXPECT_EQ(check::documentKindOf("C:\\BAD|NAME"), check::DocumentKind::nothingToCheck);
    // In a CONFIG.SYS this line would name a missing driver. Under a name that is neither kind the
    // lines are not judged at all.
    EXPECT_TRUE(check::checkDocument("C:\\README.TXT", {"DEVICE=X"}, drive()).findings.empty());
}

}  // namespace
}  // namespace kalventor
