// kalventor --check end to end: a directory drive and a FAT image drive,
// with the exit statuses 0 (no error), 1 (an error) and 2 (cannot run).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "host_files.h"
#include "temp_dir.h"

namespace kalventor {
namespace {

using testing::TempDir;

// Runs the built program through the shell against drives made for each test, and compares its
// exit status, standard output and standard error with the exact text expected. Every test owns a
// temporary directory, builds its drive inside it and passes the quoted path to check(), which
// returns an Outcome. The two drive tests start with an error on the drive, add the missing files
// and run again, so a changed result can only come from those files. The image test depends on
// mkfs.fat, mcopy and qemu-img being installed, and must() reports the command that failed.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Single quotes keep a path with spaces, such as "Long Drivers", one shell argument. The text
// itself must hold no single quote.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

// The program with no terminal and none of the caller's drive settings.
Outcome check(const TempDir& work, const std::string& arguments, const std::string& environment = "") {
    // Both files lie next to the drive under test, not on it. The redirection truncates them, so
    // each Outcome holds the text of one run only.
    const std::string out = (work / "stdout").string(), err = (work / "stderr").string();
    // env reads the NAME=value words before the program's path as settings, so environment has to
    // stand there. KALVENTOR_PATH must be a string literal, as it is joined to its neighbours at
    // compile time.
    const std::string command = "env -i PATH=/usr/bin:/bin " + environment + " " KALVENTOR_PATH " --check " +
                                arguments + " </dev/null >" + quoted(out) + " 2>" + quoted(err);
    const int status = std::system(command.c_str());
    // system() returns a wait status, not an exit status. A shell ended by a signal has no exit
    // status and gives -1, which matches none of the 0, 1 and 2 the tests expect.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testing::readFile(out), testing::readFile(err)};
}

void must(const std::string& command) { ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command; }

TEST(CheckCommand, DirectoryDrive) {
    const TempDir work;
    const auto drive = work / "c";
    testing::writeFile(drive / "COMMAND.COM", "");
    testing::writeFile(drive / "DOS/HIMEM.SYS", "");
    testing::writeFile(drive / "CONFIG.SYS", "DEVICE=C:\\DOS\\HIMEM.SYS\r\nDEVICE=C:\\DOS\\EMM386.EXE NOEMS\r\n");
    testing::writeFile(drive / "AUTOEXEC.BAT", "@ECHO OFF\r\nPATH C:\\DOS\r\nCALL SUB\r\n");
    testing::writeFile(drive / "DOS/SUB.BAT", "NOPE\r\n");

    Outcome run = check(work, quoted(drive.string()));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "C:\\CONFIG.SYS:2: error: Bad or missing C:\\DOS\\EMM386.EXE\n"
                       "C:\\DOS\\SUB.BAT:1: error: Bad command or file name: NOPE (looked for in C:\\, C:\\DOS\\)\n");
    EXPECT_EQ(run.err, "");

    // Empty files are enough to clear both errors.
    testing::writeFile(drive / "DOS/EMM386.EXE", "");
    testing::writeFile(drive / "DOS/NOPE.EXE", "");
    run = check(work, quoted(drive.string()));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");

    // The drive of the settings, when none is given.
    EXPECT_EQ(check(work, "", "KALVENTOR_DRIVE_C=" + quoted(drive.string())).status, 0);
}

TEST(CheckCommand, ImageDrive) {
    const TempDir work;
    const auto files = work / "files";
    const std::string image = (work / "c.img").string();
    testing::writeFile(files / "COMMAND.COM", "");
    testing::writeFile(files / "DOS/HIMEM.SYS", "");
    // A directory with a long name is C:\LONGDR~1 to DOS.
    testing::writeFile(files / "Long Drivers/Cd Rom/CD.SYS", "");
    testing::writeFile(files / "CONFIG.SYS", "DEVICE=C:\\DOS\\HIMEM.SYS\r\nDEVICEHIGH=C:\\DOS\\ANSI.SYS\r\n"
                                             "DEVICE=C:\\LONGDR~1\\CDROM~1\\CD.SYS\r\n");
    // -C creates the image file, and the size counts blocks of 1024 bytes, which makes a 1.44 MB
    // floppy.
    must("mkfs.fat -C " + quoted(image) + " 1440");
    must("mcopy -s -i " + quoted(image) + " " + quoted((files / "COMMAND.COM").string()) + " " +
         quoted((files / "DOS").string()) + " " + quoted((files / "Long Drivers").string()) + " " +
         quoted((files / "CONFIG.SYS").string()) + " ::/");

    Outcome run = check(work, quoted(image));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "C:\\CONFIG.SYS:2: error: Bad or missing C:\\DOS\\ANSI.SYS\n"
                       "C:\\CONFIG.SYS:2: warning: loads low: no upper memory provider is loaded before it\n");

    testing::writeFile(files / "ANSI.SYS", "");
    must("mcopy -i " + quoted(image) + " " + quoted((files / "ANSI.SYS").string()) + " ::/DOS/");
    run = check(work, quoted(image));
    // The warning is still printed but leaves the status at 0; the error alone had made it 1.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "C:\\CONFIG.SYS:2: warning: loads low: no upper memory provider is loaded before it\n");

    // The same volume in an emulator's format is checked the same way.
    const std::string qcow2 = (work / "c.qcow2").string();
    must("qemu-img convert -f raw -O qcow2 " + quoted(image) + " " + quoted(qcow2));
    const Outcome served = check(work, quoted(qcow2));
    EXPECT_EQ(served.status, 0) << served.err;
    EXPECT_EQ(served.out, run.out);
}

TEST(CheckCommand, NothingToCheckIsAWarningAndExitsZero) {
    const TempDir work;
    std::filesystem::create_directories(work / "empty");
    // An empty directory is still a drive that can be checked, unlike the missing path of the next
    // test, which exits with 2.
    const Outcome run = check(work, quoted((work / "empty").string()));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "C:\\: warning: no CONFIG.SYS and no AUTOEXEC.BAT: nothing to check\n");
}

TEST(CheckCommand, CannotRunExitsTwoWithOneLineOnStandardError) {
    const TempDir work;
    testing::writeFile(work / "not-fat.img", std::string(4096, 'x'));
    for (const auto& drive : {work / "missing", work / "not-fat.img"}) {
        const Outcome run = check(work, quoted(drive.string()));
        EXPECT_EQ(run.status, 2) << drive;
        EXPECT_EQ(run.out, "") << drive;
        // The first line feed being the last character proves there is exactly one line and that
        // it is ended.
        EXPECT_TRUE(run.err.starts_with("kalventor: ") && run.err.find('\n') == run.err.size() - 1) << run.err;
    }
    // Two drives: a usage error.
    const Outcome run = check(work, "a b");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace kalventor
