// F5 in the editor, in a real terminal, on a directory drive and on a FAT
// image drive: the page with the finding of the document in memory, then
// the editor with its cursor where it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host_files.h"
#include "screen_text.h"
#include "temp_dir.h"
#include "tmux_session.h"

namespace kalventor {
namespace {

using testing::TempDir;
using testing::TmuxSession;
using testing::writeFile;
using namespace std::chrono_literals;

std::string quoted(const std::string& text) { return "'" + text + "'"; }

void must(const std::string& command) {
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

enum class DriveKind { directory, image };

// C: holds the command interpreter and HIMEM.SYS, and a CONFIG.SYS that
// loads EMM386.EXE, which is not there.
std::string makeDrive(const TempDir& work, DriveKind kind) {
    const auto files = work / "c";
    writeFile(files / "COMMAND.COM", "");
    writeFile(files / "DOS/HIMEM.SYS", "");
    writeFile(files / "CONFIG.SYS", "DEVICE=C:\\DOS\\HIMEM.SYS\r\nFILES=30\r\n");
    if (kind == DriveKind::directory) return files.string();
    const std::string image = (work / "c.img").string();
    must("mkfs.fat -C " + quoted(image) + " 1440");
    must("mcopy -s -i " + quoted(image) + " " + quoted((files / "COMMAND.COM").string()) + " " +
         quoted((files / "DOS").string()) + " " + quoted((files / "CONFIG.SYS").string()) + " ::/");
    return image;
}

class BootCheckInTerminal : public ::testing::TestWithParam<DriveKind> {};

TEST_P(BootCheckInTerminal, F5InTheEditorShowsTheFindingAndAKeyReturnsToTheCursor) {
    const TempDir work;
    const std::string drive = makeDrive(work, GetParam());
    TmuxSession::Options options;
    options.environment = {{"KALVENTOR_DRIVE_C", drive}};
    TmuxSession s({KALVENTOR_PATH}, options);

    ASSERT_TRUE(s.waitForText(23, 27, " press any key to continue ")) << s.dump();
    s.sendKeys({"x"});
    ASSERT_TRUE(s.waitForText(2, 46, "UNTITLED.BAT")) << s.dump();
    s.sendKeys({"f", "c"});
    ASSERT_TRUE(s.waitForText(11, 27, "Before you modify C:\\CONFIG.SYS")) << s.dump();
    s.sendKeys({"n"});
    ASSERT_TRUE(s.waitForText(4, 1, "FILES=30")) << s.dump();

    // The driver is named in the editor, not on the drive; the cursor is
    // left on line 3, after its text.
    s.sendKeys({"e", "Down", "Down"});
    s.sendText("DEVICE=C:\\DOS\\EMM386.EXE NOEMS");
    ASSERT_TRUE(s.waitForText(5, 1, "DEVICE=C:\\DOS\\EMM386.EXE NOEMS")) << s.dump();
    ASSERT_TRUE(s.waitUntil([&] { return s.cursor().row == 5 && s.cursor().column == 31; })) << s.dump();

    s.sendKeys({"F5"});
    ASSERT_TRUE(s.waitForText(1, 1, "BOOT CHECK OF C:\\CONFIG.SYS ")) << s.dump();
    EXPECT_TRUE(s.waitForText(3, 1, "line 3: error: Bad or missing C:\\DOS\\EMM386.EXE ")) << s.dump();
    EXPECT_EQ(testing::trimmedRow(s.screen(), 4), "");
    EXPECT_TRUE(s.waitForText(25, 1, "press any key to continue")) << s.dump();
    EXPECT_FALSE(s.cursor().visible);

    s.sendKeys({"z"});
    ASSERT_TRUE(s.waitForText(1, 44, "+/- KALVENTOR +/-")) << s.dump();
    ASSERT_TRUE(s.waitUntil([&] {
        const auto cursor = s.cursor();
        return cursor.visible && cursor.row == 5 && cursor.column == 31;
    })) << s.dump();
    EXPECT_TRUE(s.waitForText(2, 45, "C:\\CONFIG.SYS ")) << s.dump();
    EXPECT_EQ(testing::trimmedRow(s.screen(), 5), "DEVICE=C:\\DOS\\EMM386.EXE NOEMS") << "the key that ended the page";
    EXPECT_EQ(testing::trimmedRow(s.screen(), 25), "");

    // The editor takes the next key at its cursor.
    s.sendText("X");
    EXPECT_TRUE(s.waitForText(5, 1, "DEVICE=C:\\DOS\\EMM386.EXE NOEMSX")) << s.dump();

    s.sendKeys({"Escape", "f", "q"});
    ASSERT_TRUE(s.waitForText(13, 27, "EXIT?")) << s.dump();
    s.sendKeys({"n"});
    const auto exit = s.waitForExit(5s);
    ASSERT_TRUE(exit) << s.dump();
    EXPECT_EQ(exit->exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Drives, BootCheckInTerminal, ::testing::Values(DriveKind::directory, DriveKind::image),
                         [](const auto& info) { return info.param == DriveKind::directory ? "Directory" : "Image"; });

}  // namespace
}  // namespace kalventor
