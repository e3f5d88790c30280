// The built program in tmux on a drive C: that is a qcow2 image.
#include <signal.h>

#include <gtest/gtest.h>

#include "format_fixture.h"
#include "tmux_session.h"

namespace kalventor::testing {
namespace {

using namespace std::chrono_literals;

// Past the title screen to File, Config.sys and the offer of a backup.
bool toBackupOffer(TmuxSession& s) {
    if (!s.waitForText(23, 27, " press any key to continue ")) return false;
    s.sendKeys({"x"});
    if (!s.waitForText(2, 46, "UNTITLED.BAT")) return false;
    s.sendKeys({"f", "c"});
    return s.waitForText(11, 27, "Before you modify C:\\CONFIG.SYS");
}

struct Qcow2Drive {
    TempDir runtime;
    TestImage image{ImageKind::fat16Partition};
    std::filesystem::path qcow2;
    explicit Qcow2Drive(const std::string& text) {
        image.put("::/CONFIG.SYS", text);
        qcow2 = convertedImage(image.file, imageFormatCases()[2]);
    }
};

// F, C, the backup offer answered Y, E, typing, Esc, S, C, F, Q on a qcow2
// image: the image, converted back, holds both files byte for byte, and the
// helpers have all ended with the program.
TEST(ImageFormatsInTerminal, TheTypicalRunOnAQcow2Image) {
    const std::string original = "DEVICE=C:\\DOS\\HIMEM.SYS\r\nFILES=30\r\n";
    Qcow2Drive drive(original);
    TmuxSession::Options options;
    options.environment = {{"KALVENTOR_DRIVE_C", drive.qcow2.string() + ":1"}, {"COMSPEC", ""},
                           {"XDG_RUNTIME_DIR", drive.runtime.path().string()}};
    TmuxSession s{{KALVENTOR_PATH}, options};
    ASSERT_TRUE(toBackupOffer(s)) << s.dump();
    s.sendKeys({"y"});
    ASSERT_TRUE(s.waitForText(11, 27, "     COPY PROCEEDURE COMPLETE!", 10s)) << s.dump();
    s.sendKeys({"x"});
    ASSERT_TRUE(s.waitForText(3, 1, "DEVICE=C:\\DOS\\HIMEM.SYS")) << s.dump();
    s.sendKeys({"e", "Down", "End"});
    s.sendText("0");
    ASSERT_TRUE(s.waitForText(4, 1, "FILES=300")) << s.dump();
    s.sendKeys({"Escape"});
    ASSERT_TRUE(s.waitUntil([&] { return !s.cursor().visible; })) << s.dump();
    s.sendKeys({"s", "c"});
    std::string now;
    const std::string saved = "DEVICE=C:\\DOS\\HIMEM.SYS\r\nFILES=300\r\n";
    ASSERT_TRUE(s.waitUntil([&] {
        // Read from a plain copy: the tools' own reading would lock the image.
        const auto copied = drive.runtime / "now.qcow2", copy = drive.runtime / "now.img";
        std::filesystem::copy_file(drive.qcow2, copied, std::filesystem::copy_options::overwrite_existing);
        return runProgram({"qemu-img", "convert", "-f", "qcow2", "-O", "raw", copied.string(), copy.string()}) == 0 &&
               runProgram({"mtype", "-i", copy.string() + "@@" + std::to_string(drive.image.offset), "::/CONFIG.SYS"}, "", &now) == 0 &&
               now == saved;
    }, 10s)) << s.dump();
    // The new text is on the image a little before the save has looked at
    // what it wrote, and the menu bar drops keys typed ahead of it: F, Q
    // again until the program ends.
    std::optional<PaneExit> exit;
    for (int attempt = 0; attempt < 5 && !exit; ++attempt) {
        s.sendKeys({"f", "q"});
        exit = s.waitForExit(4s);
    }
    ASSERT_TRUE(exit) << s.dump();
    EXPECT_EQ(exit->exitCode, 0);
    EXPECT_EQ(servedLeftIn(drive.runtime.path()), std::vector<std::string>{});
    EXPECT_EQ(mountsBelow(drive.runtime.path()), std::vector<std::string>{});
    // (tmux's own command line names the image and the runtime directory)
    EXPECT_EQ(processesMentioning((drive.runtime / "kalventor").string()), std::vector<std::string>{});
    EXPECT_EQ(imageCheck(drive.qcow2, "qcow2"), 0);
    convertBack(drive.qcow2, imageFormatCases()[2], drive.image.file);
    EXPECT_EQ(drive.image.get("::/CONFIG.SYS"), saved);
    EXPECT_EQ(drive.image.get("::/CONFIG.OLD"), original);
    EXPECT_EQ(drive.image.check(), "");
}

// Without qemu-nbd on PATH the drive is missing (76, "Path not found"), and
// once the terminal is given back a line says what to install.
TEST(ImageFormatsInTerminal, AMissingToolIsNamedOnceTheTerminalIsGivenBack) {
    Qcow2Drive drive("FILES=30\r\n");
    const TempDir noTools;
    TmuxSession::Options options;
    options.environment = {{"KALVENTOR_DRIVE_C", drive.qcow2.string()}, {"COMSPEC", ""},
                           {"PATH", noTools.path().string()}, {"XDG_RUNTIME_DIR", drive.runtime.path().string()}};
    TmuxSession s{{KALVENTOR_PATH}, options};
    ASSERT_TRUE(toBackupOffer(s)) << s.dump();
    const std::size_t before = s.output().size();
    s.sendKeys({"n"});
    // The load fails as on a drive without its directory: the bare box and
    // the bell, then the main screen.
    ASSERT_TRUE(s.waitUntil([&] { return s.output().find('\a', before) != std::string::npos; })) << s.dump();
    ASSERT_TRUE(s.waitForText(2, 46, "UNTITLED.BAT")) << s.dump();
    const std::string notice = "kalventor: the disk image " + drive.qcow2.string() +
                               " is not used as a drive: it needs qemu-nbd (install qemu-utils), which is not on PATH.";
    EXPECT_EQ(s.output().find(notice), std::string::npos);  // not while the program has the screen
    s.sendKeys({"f", "q"});
    const auto exit = s.waitForExit(10s);
    ASSERT_TRUE(exit) << s.dump();
    const std::string output = s.output();
    const auto shown = output.find(notice);
    EXPECT_NE(shown, std::string::npos) << output.substr(output.size() > 2000 ? output.size() - 2000 : 0);
    EXPECT_EQ(output.find(notice, shown + 1), std::string::npos);  // once
}


// A SIGTERM or a hang-up just after a save on a qcow2 image has begun: the
// program ends its helpers on the way out, so nothing is left even before
// another start, and CONFIG.SYS holds the old text or the new one.
TEST(ImageFormatsInTerminal, ASignalDuringASaveLeavesNothingRunning) {
    for (const int signal : {SIGTERM, SIGHUP}) {
        Qcow2Drive drive("FILES=30\r\n");
        TmuxSession::Options options;
        options.environment = {{"KALVENTOR_DRIVE_C", drive.qcow2.string()}, {"COMSPEC", ""},
                               {"XDG_RUNTIME_DIR", drive.runtime.path().string()}};
        TmuxSession s{{KALVENTOR_PATH}, options};
        ASSERT_TRUE(toBackupOffer(s)) << s.dump();
        s.sendKeys({"n"});
        ASSERT_TRUE(s.waitForText(3, 1, "FILES=30")) << s.dump();
        s.sendKeys({"e", "End"});
        s.sendText("0");
        ASSERT_TRUE(s.waitForText(3, 1, "FILES=300")) << s.dump();
        s.sendKeys({"Escape"});
        ASSERT_TRUE(s.waitUntil([&] { return !s.cursor().visible; })) << s.dump();
        s.sendKeys({"s", "c"});
        // While an image is served, if the save has not ended by the time it is looked at.
        s.waitUntil([&] { return !servedLeftIn(drive.runtime.path()).empty(); }, 2s);
        ::kill(s.pid(), signal);
        ASSERT_TRUE(s.waitForExit(10s)) << s.dump();
        EXPECT_EQ(servedLeftIn(drive.runtime.path()), std::vector<std::string>{}) << signal;
        EXPECT_EQ(mountsBelow(drive.runtime.path()), std::vector<std::string>{}) << signal;
        EXPECT_EQ(processesMentioning((drive.runtime / "kalventor").string()), std::vector<std::string>{}) << signal;
        EXPECT_EQ(imageCheck(drive.qcow2, "qcow2"), 0) << signal;
        convertBack(drive.qcow2, imageFormatCases()[2], drive.image.file);
        const std::string text = drive.image.get("::/CONFIG.SYS");
        EXPECT_TRUE(text == "FILES=30\r\n" || text == "FILES=300\r\n") << signal << ": " << text;
    }
}

}  // namespace
}  // namespace kalventor::testing
