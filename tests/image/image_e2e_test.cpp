// The built program in tmux on a drive C: that is a partitioned FAT16 image.
#include <fcntl.h>

#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "image_fixture.h"
#include "tmux_session.h"

namespace kalventor::testing {
namespace {

using namespace std::chrono_literals;

// The built program on the drives `environment` sets, past its start screen:
// the main screen, with nothing loaded.
std::unique_ptr<TmuxSession> atMainScreen(std::vector<std::pair<std::string, std::string>> environment) {
    TmuxSession::Options options;
    options.environment = std::move(environment);
    auto s = std::make_unique<TmuxSession>(std::vector<std::string>{KALVENTOR_PATH}, options);
    EXPECT_TRUE(s->waitForText(23, 27, " press any key to continue ")) << s->dump();
    s->sendKeys({"x"});
    EXPECT_TRUE(s->waitForText(2, 46, "UNTITLED.BAT")) << s->dump();
    return s;
}

// File, Config.sys with the backup offer answered Y: the copy's message
// seen and put away.
void loadConfigWithBackup(TmuxSession& s) {
    s.sendKeys({"f", "c"});
    ASSERT_TRUE(s.waitForText(11, 27, "Before you modify C:\\CONFIG.SYS")) << s.dump();
    s.sendKeys({"y"});
    ASSERT_TRUE(s.waitForText(11, 27, "     COPY PROCEEDURE COMPLETE!", 10s)) << s.dump();
    s.sendKeys({"x"});
}

// Undo restores CONFIG.SYS from its backup inside the image, through the
// built-in interpreter although COMSPEC names a host program; with the image
// in use by another process the copy and Delete are refused, the copy says
// why, and the image is untouched and sound; once it is free, Delete works.
TEST(ImageDriveInTerminal, UndoAndDeleteWorkInsideTheImageAndAreRefusedWhileItIsInUse) {
    const TestImage image(ImageKind::fat16Partition);
    image.put("::/CONFIG.SYS", "FILES=40\r\n");
    image.put("::/CONFIG.OLD", "FILES=20\r\n");
    image.put("::/UNTITLED.BAT", "ECHO\r\n");
    // A host COMSPEC that does nothing: the copy must not go to it.
    const auto session = atMainScreen({{"KALVENTOR_DRIVE_C", image.file.string()}, {"COMSPEC", "/bin/true"}});
    ASSERT_FALSE(::testing::Test::HasFailure());
    TmuxSession& s = *session;

    s.sendKeys({"f", "u"});
    ASSERT_TRUE(s.waitForText(11, 26, "      SELECT [A], [B], or [C]")) << s.dump();
    s.sendKeys({"a"});
    ASSERT_TRUE(s.waitForText(11, 27, "     COPY PROCEEDURE COMPLETE!", 10s)) << s.dump();
    EXPECT_EQ(image.get("::/CONFIG.SYS"), "FILES=20\r\n");
    s.sendKeys({"x"});
    ASSERT_TRUE(s.waitForText(2, 46, "UNTITLED.BAT")) << s.dump();

    image.put("::/CONFIG.SYS", "FILES=40\r\n");
    dos::UniqueFd emulator(::open(image.file.c_str(), O_RDONLY | O_CLOEXEC));
    struct flock shared {};
    shared.l_type = F_RDLCK;
    shared.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(emulator.get(), F_OFD_SETLK, &shared), 0);
    s.sendKeys({"f", "u"});
    ASSERT_TRUE(s.waitForText(11, 26, "      SELECT [A], [B], or [C]")) << s.dump();
    s.sendKeys({"a"});
    ASSERT_TRUE(s.waitForText(11, 27, "   THE COPY HAS FAILED.", 10s)) << s.dump();
    // The interpreter's reason was on the screen before the message covered it.
    EXPECT_NE(s.output().find("denied"), std::string::npos);
    s.sendKeys({"x"});
    EXPECT_EQ(image.get("::/CONFIG.SYS"), "FILES=40\r\n");
    // Delete is refused too (the box and the bell, then the main screen).
    s.sendKeys({"f", "d"});
    ASSERT_TRUE(s.waitForText(10, 24, " Are you S U R E you want to erase ")) << s.dump();
    s.sendKeys({"y"});
    ASSERT_TRUE(s.waitForText(2, 46, "UNTITLED.BAT")) << s.dump();
    ASSERT_TRUE(s.waitUntil([&] { return s.lines()[9].find("S U R E") == std::string::npos; })) << s.dump();
    EXPECT_EQ(image.get("::/UNTITLED.BAT"), "ECHO\r\n");
    emulator.reset();
    s.sendKeys({"f", "d"});
    ASSERT_TRUE(s.waitForText(10, 24, " Are you S U R E you want to erase ")) << s.dump();
    s.sendKeys({"y"});
    EXPECT_TRUE(s.waitUntil([&] { return image.get("::/UNTITLED.BAT") == "<missing>"; }, 10s)) << s.dump();

    s.sendKeys({"f", "q"});
    const auto exit = s.waitForExit(5s);
    ASSERT_TRUE(exit) << s.dump();
    EXPECT_EQ(exit->exitCode, 0);
    EXPECT_EQ(image.names(), (std::vector<std::string>{"CONFIG.OLD", "CONFIG.SYS"}));
    EXPECT_EQ(image.check(), "");
}

// The typical run on an emulated PC's hard disk: F, C, the backup offer
// answered Y, E, typing, Esc, S, C; a second save while another process
// holds the image is refused with the write-error dialog; F, Q. The files on
// the image byte for byte, and the image sound.
TEST(ImageDriveInTerminal, TheTypicalRunOnAPartitionedImage) {
    const TestImage image(ImageKind::fat16Partition);
    const std::string original = "DEVICE=C:\\DOS\\HIMEM.SYS\r\nFILES=30\r\n\r\nBUFFERS=20\r\n";
    image.put("::/CONFIG.SYS", original);
    const auto session = atMainScreen({{"KALVENTOR_DRIVE_C", image.file.string() + ":1"}, {"COMSPEC", ""}});
    ASSERT_FALSE(::testing::Test::HasFailure());
    TmuxSession& s = *session;

    loadConfigWithBackup(s);
    EXPECT_EQ(image.get("::/CONFIG.OLD"), original);
    ASSERT_TRUE(s.waitForText(3, 1, "DEVICE=C:\\DOS\\HIMEM.SYS")) << s.dump();
    EXPECT_TRUE(s.waitForText(2, 44, " C:\\CONFIG.SYS "));

    s.sendKeys({"e", "Down", "End"});
    s.sendText("0");
    ASSERT_TRUE(s.waitForText(4, 1, "FILES=300")) << s.dump();
    s.sendKeys({"Escape"});
    ASSERT_TRUE(s.waitUntil([&] { return !s.cursor().visible; })) << s.dump();
    s.sendKeys({"s", "c"});
    const std::string saved = "DEVICE=C:\\DOS\\HIMEM.SYS\r\nFILES=300\r\nBUFFERS=20\r\n";
    ASSERT_TRUE(s.waitUntil([&] { return image.get("::/CONFIG.SYS") == saved; }, 10s)) << s.dump();

    dos::UniqueFd emulator(::open(image.file.c_str(), O_RDONLY | O_CLOEXEC));
    struct flock shared {};
    shared.l_type = F_RDLCK;
    shared.l_whence = SEEK_SET;
    // The save holds a lock of its own until its last step is done.
    ASSERT_TRUE(s.waitUntil([&] { return ::fcntl(emulator.get(), F_OFD_SETLK, &shared) == 0; }, 10s))
        << std::strerror(errno);
    // The lock is free once the save's last step is done, a little before the
    // program reads keys again; the menu bar drops keys typed ahead of it, so
    // E is pressed again until the editor shows its cursor.
    bool editing = false;
    for (int attempt = 0; attempt < 10 && !editing; ++attempt) {
        s.sendKeys({"e"});
        editing = s.waitUntil([&] { return s.cursor().visible; }, 1s);
    }
    ASSERT_TRUE(editing) << s.dump();
    s.sendText("1");
    s.sendKeys({"Escape", "s", "c"});
    ASSERT_TRUE(s.waitForText(11, 27, "   UNABLE TO WRITE FILE TO DISK..", 10s)) << s.dump();
    EXPECT_EQ(image.get("::/CONFIG.SYS"), saved);
    s.sendKeys({"x"});
    ASSERT_TRUE(s.waitForText(2, 44, " C:\\CONFIG.SYS ")) << s.dump();
    emulator.reset();

    // The document is still edited: Quit asks, and N leaves without saving.
    s.sendKeys({"f", "q"});
    ASSERT_TRUE(s.waitForText(11, 27, "C:\\CONFIG.SYS Has been edited.")) << s.dump();
    s.sendKeys({"n"});
    const auto exit = s.waitForExit(5s);
    ASSERT_TRUE(exit) << s.dump();
    EXPECT_EQ(exit->exitCode, 0);
    EXPECT_EQ(image.get("::/CONFIG.SYS"), saved);
    EXPECT_EQ(image.names(), (std::vector<std::string>{"CONFIG.OLD", "CONFIG.SYS"}));
    EXPECT_EQ(image.check(), "");
}

// A save on an image whose CONFIG.SYS is cross-linked with AUTOEXEC.BAT:
// the write-error dialog, not a byte of the image written, and once the
// terminal is given back a line that says what to do.
TEST(ImageDriveInTerminal, ASaveOnADamagedImageIsRefusedAndTheUserToldAtTheEnd) {
    const TestImage image(ImageKind::floppy);
    image.put("::/CONFIG.SYS", "FILES=30\r\n" + std::string(1200, ';') + "\r\n");
    image.put("::/AUTOEXEC.BAT", "PATH C:\\DOS\r\n");
    const auto last = fatChainOf(image, "::/CONFIG.SYS").back();
    const auto shared = fatChainOf(image, "::/AUTOEXEC.BAT").front();
    for (const int copy : {0, 1}) setFatEntry(image, 12, copy, last, shared);
    const std::string damaged = image.get("::/CONFIG.SYS");
    const auto session = atMainScreen({{"KALVENTOR_DRIVE_C", image.file.string()}, {"COMSPEC", ""}});
    ASSERT_FALSE(::testing::Test::HasFailure());
    TmuxSession& s = *session;
    loadConfigWithBackup(s);
    ASSERT_TRUE(s.waitForText(3, 1, "FILES=30")) << s.dump();
    s.sendKeys({"e", "End"});
    s.sendText("0");
    s.sendKeys({"Escape", "s", "c"});
    ASSERT_TRUE(s.waitForText(11, 27, "   UNABLE TO WRITE FILE TO DISK..", 10s)) << s.dump();
    s.sendKeys({"x"});
    s.sendKeys({"f", "q"});
    ASSERT_TRUE(s.waitForText(11, 27, "C:\\CONFIG.SYS Has been edited.")) << s.dump();
    s.sendKeys({"n"});
    const auto exit = s.waitForExit(5s);
    ASSERT_TRUE(exit) << s.dump();
    EXPECT_TRUE(s.waitForTextAnywhere("the FAT of " + image.file.string() + " is damaged; run fsck.fat on it"))
        << s.dump();
    EXPECT_EQ(image.get("::/CONFIG.SYS"), damaged);
    EXPECT_EQ(image.names(), (std::vector<std::string>{"AUTOEXEC.BAT", "CONFIG.OLD", "CONFIG.SYS"}));
}

}  // namespace
}  // namespace kalventor::testing
