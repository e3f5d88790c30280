// `kalventor DRIVE` and `kalventor FILE` in a real terminal, and the keys
// that reach the menus from anywhere: F1 and Alt with a title's letter.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "case_names.h"
#include "host_files.h"
#include "image_fixture.h"
#include "screen_text.h"
#include "temp_dir.h"
#include "tmux_session.h"

namespace kalventor {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;
using testing::TmuxSession;
using testing::writeFile;

// Line n of other/big.txt, one line more than the document shows: wide enough
// for the message box to cover part of it.
std::string wideLine(int n) { return "line " + std::to_string(n) + " " + std::string(60, 'x'); }

// c/ (the drive of KALVENTOR_DRIVE_C when a case sets it) and other/, whose
// start-up files and images differ, so the screen shows which one is C:.
struct Drives {
    TempDir work;
    testing::TestImage floppy{testing::ImageKind::floppy};
    testing::TestImage disk{testing::ImageKind::fat32Partition};  // put() reaches partition 2

    Drives() {
        writeFile(work / "c/CONFIG.SYS", "FILES=30\r\n");
        writeFile(work / "c/DOS/NOTES.TXT", "notes on C:\r\n");
        writeFile(work / "other/CONFIG.SYS", "FILES=10\r\n");
        writeFile(work / "other/run.bat", "echo other\r\n");
        std::string big;
        for (int line = 1; line <= 61; ++line) big += wideLine(line) + "\r\n";
        writeFile(work / "other/big.txt", big);
        floppy.put("::/CONFIG.SYS", "FILES=20\r\n");
        disk.put("::/CONFIG.SYS", "FILES=42\r\n");
        const auto one = work / "one.txt";
        writeFile(one, "FILES=41\r\n");
        testing::must({"mcopy", "-i", disk.file.string() + "@@" + std::to_string(testing::TestImage::fat16Start * 512),
                       one.string(), "::/CONFIG.SYS"});
    }

    TmuxSession start(const std::string& argument, bool driveCIsSet) const {
        TmuxSession::Options options;
        options.environment = {{"KALVENTOR_DRIVE_C", driveCIsSet ? (work / "c").string() : ""}, {"COMSPEC", ""}};
        options.workingDirectory = (work / "other").string();
        std::string path = argument;
        for (const auto& [mark, file] : {std::pair{"{floppy}", floppy.file}, std::pair{"{disk}", disk.file}})
            if (const auto at = path.find(mark); at != std::string::npos) path.replace(at, std::string(mark).size(), file.string());
        if (path.starts_with("W/")) path = work.path().string() + path.substr(1);
        return TmuxSession({KALVENTOR_PATH, path}, options);
    }
};

// What the screen must show after the keys: some row holds `text`.
struct Step {
    std::vector<std::string> keys;
    std::string text;
};

struct ArgumentRun {
    std::string name;
    std::string argument;  // W/ the work directory; {floppy}, {disk} the images
    bool driveCIsSet;
    std::vector<Step> steps;
    std::string file{};    // then this file of the work directory holds `bytes`
    std::string bytes{};
};

void PrintTo(const ArgumentRun& run, std::ostream* os) { *os << run.name; }

class StartedWith : public ::testing::TestWithParam<ArgumentRun> {};

// The title screen is ended by y, which must answer no question that the
// start then asks.
TEST_P(StartedWith, ShowsItsDriveAndDocument) {
    const Drives drives;
    const ArgumentRun& run = GetParam();
    TmuxSession s = drives.start(run.argument, run.driveCIsSet);
    ASSERT_TRUE(s.waitForText(23, 27, " press any key to continue ")) << s.dump();
    s.sendKeys({"y"});
    for (const Step& step : run.steps) {
        s.sendKeys(step.keys);
        ASSERT_TRUE(s.waitForTextAnywhere(step.text)) << step.text << "\n" << s.dump();
    }
    if (!run.file.empty()) {
        EXPECT_EQ(readFile(drives.work / run.file), run.bytes);
    }
    s.sendKeys({"Escape", "f", "q"});
    const auto exit = s.waitForExit();
    ASSERT_TRUE(exit) << s.dump();
    EXPECT_EQ(exit->exitCode, 0);
}

const Step loadConfigSys{{"f", "c"}, "Before you modify C:\\CONFIG.SYS"};

INSTANTIATE_TEST_SUITE_P(
    Arguments, StartedWith,
    ::testing::Values(
        ArgumentRun{"a directory", "W/other", true, {{{}, "UNTITLED.BAT"}, loadConfigSys, {{"n"}, "FILES=10"}}},
        ArgumentRun{"a floppy image", "{floppy}", true, {{{}, "UNTITLED.BAT"}, loadConfigSys, {{"n"}, "FILES=20"}}},
        ArgumentRun{"partition 2 of a disk image", "{disk}:2", true,
                    {{{}, "UNTITLED.BAT"}, loadConfigSys, {{"n"}, "FILES=42"}}},
        ArgumentRun{"a file inside KALVENTOR_DRIVE_C", "W/c/DOS/NOTES.TXT", true,
                    {{{}, "notes on C:"}, {{}, " C:\\DOS\\NOTES.TXT "}, loadConfigSys, {{"n"}, "FILES=30"}}},
        ArgumentRun{"a file outside KALVENTOR_DRIVE_C", "W/other/run.bat", true,
                    {{{}, "echo other"}, {{}, " C:\\run.bat "}, loadConfigSys, {{"n"}, "FILES=10"}}},
        ArgumentRun{"a file by a relative path, no KALVENTOR_DRIVE_C", "run.bat", false, {{{}, "echo other"}}},
        ArgumentRun{"CONFIG.SYS by its host path", "W/c/CONFIG.SYS", true,
                    {{{}, "Before you modify C:\\CONFIG.SYS"},
                     {{"y"}, "COPY PROCEEDURE COMPLETE!"},
                     {{"x"}, "FILES=30"}},
                    "c/CONFIG.OLD", "FILES=30\r\n"},
        ArgumentRun{"CONFIG.SYS answered no", "W/c/CONFIG.SYS", true,
                    {{{}, "Before you modify C:\\CONFIG.SYS"}, {{"n"}, "FILES=30"}},
                    "c/CONFIG.OLD", "<missing>"},
        ArgumentRun{"a DOS name", "C:\\CONFIG.SYS", true, {{{}, "Before you modify C:\\CONFIG.SYS"}, {{"n"}, "FILES=30"}}},
        // The load's message ended by a menu key, which the menu bar drops:
        // s then opens the Save list, as it would not in the File list.
        ArgumentRun{"a file too long, its message ended by Alt+F", "W/other/big.txt", true,
                    {{{}, "FILE TOO LONG TO SHOW WHOLE."}, {{"M-f"}, wideLine(9)}, {{"s"}, " Current name "}}},
        ArgumentRun{"a file that does not exist", "W/c/new.bat", true,
                    {{{}, "C:\\new.bat File NOT found"}, {{"y"}, " C:\\new.bat "}},
                    "c/NEW.BAT", ""}),
    testing::CaseName{});

// The Help list's first item, the File list's last, the Save list's first.
constexpr int helpColumn = 26, fileColumn = 2, saveColumn = 18;

bool showsHelpList(TmuxSession& s) { return s.waitForText(3, helpColumn, " Config.sys   ") && s.waitForText(5, helpColumn, " General      "); }

TEST(MenuKeys, F1AndAltLettersReachTheMenusFromTheEditorAndTheLists) {
    const Drives drives;
    TmuxSession s = drives.start("W/c", false);
    ASSERT_TRUE(s.waitForText(23, 27, " press any key to continue ")) << s.dump();
    s.sendKeys({"x"});
    ASSERT_TRUE(s.waitForTextAnywhere("UNTITLED.BAT")) << s.dump();

    // From the menu bar.
    s.sendKeys({"F1"});
    ASSERT_TRUE(showsHelpList(s)) << s.dump();
    // From a list to another: the list left is erased.
    s.sendKeys({"M-f"});
    ASSERT_TRUE(s.waitForText(9, fileColumn, " Quit         ")) << s.dump();
    ASSERT_TRUE(s.waitForText(3, helpColumn, "            ")) << s.dump();
    s.sendKeys({"F1"});
    ASSERT_TRUE(showsHelpList(s)) << s.dump();
    ASSERT_TRUE(s.waitForText(9, fileColumn, "              ")) << s.dump();
    s.sendKeys({"M-s"});
    ASSERT_TRUE(s.waitForText(3, saveColumn, " Current name ")) << s.dump();
    // Alt+E from a list enters the editor: what is typed goes into the document.
    s.sendKeys({"M-e"});
    s.sendText("typed");
    ASSERT_TRUE(s.waitForText(3, 1, "typed")) << s.dump();

    // From the editor; the document keeps what was typed.
    s.sendKeys({"F1"});
    ASSERT_TRUE(showsHelpList(s)) << s.dump();
    s.sendKeys({"M-e"});
    ASSERT_TRUE(s.waitUntil([&] { return s.cursor().visible && s.cursor().row == 3 && s.cursor().column == 1; }))
        << s.dump();
    s.sendKeys({"M-f"});
    ASSERT_TRUE(s.waitForText(9, fileColumn, " Quit         ")) << s.dump();
    s.sendKeys({"Escape", "e", "M-s"});
    ASSERT_TRUE(s.waitForText(3, saveColumn, " Current name ")) << s.dump();
    s.sendKeys({"Escape", "e", "M-h"});
    ASSERT_TRUE(showsHelpList(s)) << s.dump();
    EXPECT_TRUE(s.waitForText(3, 1, "typed"));
}

TEST(MenuKeys, AreIgnoredInTheFieldAndAtAQuestionAndEndAMessageOnly) {
    const Drives drives;
    TmuxSession s = drives.start("W/c", false);
    ASSERT_TRUE(s.waitForText(23, 27, " press any key to continue ")) << s.dump();
    s.sendKeys({"x"});
    ASSERT_TRUE(s.waitForTextAnywhere("UNTITLED.BAT")) << s.dump();

    // The file-name field takes them as nothing: what is typed after them
    // is still the name, and Enter reads it.
    s.sendKeys({"f", "o"});
    ASSERT_TRUE(s.waitForText(2, 20, "FILE NAME:")) << s.dump();
    s.sendKeys({"F1", "M-f", "M-h"});
    s.sendText("DOS\\..\\CONFIG.SYS");
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitForText(3, 1, "FILES=30")) << s.dump();

    // A question takes only its answer.
    s.sendKeys({"f", "c"});
    ASSERT_TRUE(s.waitForText(11, 27, "Before you modify C:\\CONFIG.SYS")) << s.dump();
    s.sendKeys({"F1", "M-f"});
    s.sendKeys({"y"});
    ASSERT_TRUE(s.waitForText(11, 27, "     COPY PROCEEDURE COMPLETE!")) << s.dump();

    // A message ends at one, which the menu bar then drops: s opens the
    // Save list, as it would not in the File list.
    s.sendKeys({"M-f"});
    ASSERT_TRUE(s.waitForText(11, 27, "                              ")) << s.dump();
    ASSERT_TRUE(s.waitForText(3, 1, "FILES=30")) << s.dump();
    s.sendKeys({"s"});
    ASSERT_TRUE(s.waitForText(3, saveColumn, " Current name ")) << s.dump();
    EXPECT_EQ(readFile(drives.work / "c/CONFIG.OLD"), "FILES=30\r\n");
}

}  // namespace
}  // namespace kalventor
