// Unsaved edits survive a hang-up: where they go, and when they are left
// alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands/rescue.h"
#include "host_files.h"
#include "platform/keys.h"
#include "program_harness.h"

namespace kalventor {
namespace {

using testing::readFile;
using testing::writeFile;
using testing::ProgramHarness;
using testing::TempDir;

// Puts edited documents into a program, calls rescueUnsavedEdits as a hang-up would, and checks
// where the file lands, its bytes, mode and group, and the notice returned. The places are tried
// in order: beside the document, the root of C:, then the home directory, with ten names at each
// of the first two. Tests steer the rescue to a later place by filling the earlier names with
// touch, whose "keep" also shows that a taken name is not written over. hasUnsavedEdits compares
// with what rememberDocumentAsOnDisk noted, so that call belongs after the lines are set and
// before the edit under test.
void touch(const std::filesystem::path& path) { std::ofstream(path, std::ios::binary) << "keep"; }

TEST(RescueName, ReplacesTheExtensionOfTheLastPart) {
    struct Case {
        const char* fileName;
        int attempt;
        const char* expected;
        BaseLength length = BaseLength::any;
    };
    // Attempt 0 gives .SAV and attempts 1 to 9 give .SA1 to .SA9. A dot in a directory name is not
    // an extension, so C:\DOS.DIR\START gains .SAV at its end, and of two extensions just the last
    // is replaced. With BaseLength::eight the base is cut, LONGNAMEDFILE to LONGNAME, while
    // directory names stay whole.
    const Case cases[] = {
        {"C:\\CONFIG.SYS", 0, "C:\\CONFIG.SAV"},  {"C:\\AUTOEXEC.BAT", 9, "C:\\AUTOEXEC.SA9"},
        {"UNTITLED.BAT", 2, "UNTITLED.SA2"},      {"C:\\DOS.DIR\\START", 0, "C:\\DOS.DIR\\START.SAV"},
        {"A:README", 1, "A:README.SA1"},          {"C:\\ARCHIVE.TAR.GZ", 0, "C:\\ARCHIVE.TAR.SAV"},
        {"c:/games/setup.bat", 0, "c:/games/setup.SAV"},
        {"C:\\WINDOWS\\SYSTEM.INI", 0, "C:\\WINDOWS\\SYSTEM.SAV", BaseLength::eight},
        {"C:\\LONGNAMEDFILE.BAT", 3, "C:\\LONGNAME.SA3", BaseLength::eight},
        {"C:\\LONGNAMEDFILE.BAT", 3, "C:\\LONGNAMEDFILE.SA3"},
    };
    for (const Case& c : cases) EXPECT_EQ(rescueName(c.fileName, c.attempt, c.length), c.expected) << c.fileName;
}

// A program holding an edited document that came from `fileName`. No file is made on the drive.
// The default lines have an empty one in the middle, which the rescue drops, so the tests expect
// two lines in the file.
struct Document {
    ProgramHarness harness;
    explicit Document(std::string fileName, std::vector<std::string> lines = {"ECHO OFF", "", "PATH C:\\DOS"}) {
        Program& program = harness.program;
        // This copy has to come before the move on the next line, which may leave `fileName`
        // empty.
        program.documentOnDiskName = fileName;  // loaded from there, then edited
        program.state.fileName = std::move(fileName);
        program.state.modified = true;
        // Entry 3 is the first line of the document, so the default lines fill entries 3, 4 and 5.
        int index = 3;
        for (auto& line : lines) program.buffer.setLine(index++, std::move(line));
    }
};



// Edits count as unsaved when the document is marked modified, holds text, and would be saved as
// something other than what was remembered as on disk. Each block breaks or meets one of these
// conditions.
TEST(Rescue, OnlyEditsThatWouldBeLostAreRescued) {
    {
        Document document("C:\\CONFIG.SYS");
        document.harness.program.state.modified = false;
        EXPECT_FALSE(hasUnsavedEdits(document.harness.program)) << "not edited";
    }
    {
        // The document is marked modified, but with no lines there is nothing a rescue could keep.
        Document document("C:\\CONFIG.SYS", {});
        EXPECT_FALSE(hasUnsavedEdits(document.harness.program)) << "no text";
    }
    {
        Document document("C:\\CONFIG.SYS");
        // From here the current lines count as the file's content, so the modified mark alone no
        // longer makes them unsaved edits.
        rememberDocumentAsOnDisk(document.harness.program, std::nullopt);
        EXPECT_FALSE(hasUnsavedEdits(document.harness.program)) << "as loaded, editor merely entered";
        // Entry 4 was the empty line between the two others, so filling it adds a line to what a
        // save would write.
        document.harness.program.buffer.setLine(4, "FILES=30");
        EXPECT_TRUE(hasUnsavedEdits(document.harness.program)) << "a line added";
    }
    {
        // A blank line dropped by the save is not an edit of the file.
        Document document("C:\\CONFIG.SYS", {"A", "B"});
        rememberDocumentAsOnDisk(document.harness.program, std::nullopt);
        document.harness.program.buffer.setLine(4, "");
        // The entries go from A, B to A, empty, B. A save drops the blank, so both states give the
        // same file and nothing would be lost.
        document.harness.program.buffer.setLine(5, "B");
        EXPECT_FALSE(hasUnsavedEdits(document.harness.program));
    }
    {
        Document document("C:\\CONFIG.SYS");
        // Nothing was remembered as on disk here, so there is no content that the lines could
        // match.
        EXPECT_TRUE(hasUnsavedEdits(document.harness.program)) << "never saved";
        document.harness.program.state.modified = true;
        EXPECT_EQ(rescueUnsavedEdits(document.harness.program).empty(), false);
    }
}

// A long file's edits are rescued with its tail, as a save would write it.
// Ctrl-D can change only the tail (here every line is the same), and that is
// an edit too.
TEST(Rescue, ALongFileIsRescuedWithItsTail) {
    // The 61 lines fill entries 3 to 63, and the four lines appended below follow them as the
    // tail.
    Document document("C:\\LONG.BAT", std::vector<std::string>(61, "REM"));
    Program& program = document.harness.program;
    DocumentTail tail;
    for (const char* line : {"REM", "", "LAST", ""}) tail.append(line);
    program.buffer.keepLinesPastDocument(std::move(tail));
    rememberDocumentAsOnDisk(program, std::nullopt);
    EXPECT_FALSE(hasUnsavedEdits(program)) << "as loaded";
    // Removing the line pulls the tail's first REM up into the document. The document's own lines
    // read the same as before, so the difference can be seen in the shortened tail alone.
    program.buffer.deleteLine(lastDocumentLine);
    EXPECT_TRUE(hasUnsavedEdits(program)) << "a line of the tail pulled up";

    rescueUnsavedEdits(program);
    // There were 61 REM lines in the document and one in the tail; one was deleted, so 61 remain.
    // The tail's inner blank line is written out, unlike a blank in the document, and its last
    // empty string adds no line after LAST.
    std::string expected;
    for (int n = 0; n < 61; ++n) expected += "REM\r\n";
    EXPECT_EQ(readFile(document.harness.driveC / "LONG.SAV"), expected + "\r\nLAST\r\n");
}

TEST(Rescue, GoesBesideTheDocumentUnderTheFirstFreeName) {
    Document document("C:\\CONFIG.SYS");
    const auto& drive = document.harness.driveC;
    // Names are compared without regard to letter case: config.sa1 counts as CONFIG.SA1. Attempts
    // 0 and 1 are therefore taken, and attempt 2 gives CONFIG.SA2.
    touch(drive / "CONFIG.SAV");
    touch(drive / "config.sa1");

    const std::string notice = rescueUnsavedEdits(document.harness.program);
    EXPECT_EQ(readFile(drive / "CONFIG.SA2"), "ECHO OFF\r\nPATH C:\\DOS\r\n");
    EXPECT_EQ(readFile(drive / "CONFIG.SAV"), "keep");
    EXPECT_EQ(readFile(drive / "config.sa1"), "keep");
    // The notice gives both the DOS name and the path on the host, since the user needs the latter
    // once the program is gone.
    EXPECT_EQ(notice, "kalventor: the unsaved edits of C:\\CONFIG.SYS are in C:\\CONFIG.SA2 (" +
                          (drive / "CONFIG.SA2").string() + ")");
}

// A rescue is no more readable than the document's file: its mode and
// group, else 0600; an untitled document's, and a vanished file's, 0600.
TEST(Rescue, IsNoMoreReadableThanTheDocument) {
    struct Case {
        const char* what;
        const char* document;  // nullptr: untitled
        bool fileExists;
        mode_t fileMode;
        gid_t fileGroup;
        mode_t rescueMode;
        gid_t rescueGroup;
    };
    const gid_t ownGroup = ::getegid();
    // A process without root may give a file just to a group it belongs to, so its own group is
    // used then. As root, group 50 differs from the process's group, so the check can tell a
    // copied group from the default one.
    const gid_t otherGroup = ownGroup == 0 ? 50 : ownGroup;  // one this process may give (root may give any)
    const std::vector<Case> cases = {
        {"a private file", "C:\\CONFIG.SYS", true, 0600, ownGroup, 0600, ownGroup},
        {"a group file", "C:\\CONFIG.SYS", true, 0640, otherGroup, 0640, otherGroup},
        {"a file all may read", "C:\\CONFIG.SYS", true, 0644, ownGroup, 0644, ownGroup},
        {"a file deleted since its load", "C:\\CONFIG.SYS", false, 0, 0, 0600, ownGroup},
        {"an untitled document", nullptr, false, 0, 0, 0600, ownGroup},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Document document(c.document ? c.document : "");
        if (!c.document) document.harness.program.documentOnDiskName.clear();
        const auto& drive = document.harness.driveC;
        if (c.fileExists) {
            writeFile(drive / "CONFIG.SYS", "OLD\r\n");
            // A user id of -1 leaves the owner as it is and changes the group alone.
            ASSERT_EQ(::chown((drive / "CONFIG.SYS").c_str(), static_cast<uid_t>(-1), c.fileGroup), 0);
            ASSERT_EQ(::chmod((drive / "CONFIG.SYS").c_str(), c.fileMode), 0);
        }
        const std::string notice = rescueUnsavedEdits(document.harness.program);
        // A document with no name of its own is rescued as UNTITLED.SAV in the root of C:.
        const auto rescued = drive / (c.document ? "CONFIG.SAV" : "UNTITLED.SAV");
        struct stat status {};
        ASSERT_EQ(::stat(rescued.c_str(), &status), 0) << notice;
        // The mask takes in the set-id and sticky bits as well as the permissions, so none of
        // those may appear on the rescue either.
        EXPECT_EQ(status.st_mode & 07777, c.rescueMode);
        EXPECT_EQ(status.st_gid, c.rescueGroup);
        EXPECT_EQ(readFile(rescued), "ECHO OFF\r\nPATH C:\\DOS\r\n");
    }
}

TEST(Rescue, GoesToTheRootOfCWhereTheDocumentsDirectoryRefuses) {
    {
        // NO-SUCH is never created, so no file can be made beside the document.
        Document document("C:\\NO-SUCH\\START.BAT");
        rescueUnsavedEdits(document.harness.program);
        EXPECT_EQ(readFile(document.harness.driveC / "START.SAV"), "ECHO OFF\r\nPATH C:\\DOS\r\n");
    }
    {
        // All ten names beside it are taken.
        Document document("C:\\SUB\\START.BAT");
        const auto& drive = document.harness.driveC;
        std::filesystem::create_directory(drive / "SUB");
        touch(drive / "SUB" / "START.SAV");
        // With START.SAV this takes attempts 0 to 9 in SUB. The root has its own set of names, so
        // the rescue starts again at START.SAV there.
        for (int n = 1; n <= 9; ++n) touch(drive / "SUB" / ("START.SA" + std::to_string(n)));
        rescueUnsavedEdits(document.harness.program);
        EXPECT_EQ(readFile(drive / "START.SAV"), "ECHO OFF\r\nPATH C:\\DOS\r\n");
    }
}

TEST(Rescue, GoesToAPrivateFileInTheHomeDirectoryWhereNoDriveTakesIt) {
    TempDir home;
    TempDir driveC;
    DosSettings settings = ProgramHarness::settingsFor(driveC);
    settings.homeDirectory = home.path();
    testing::ScriptedKeyboard keyboard;
    Console console(keyboard);
    CommandScreen commandScreen(console);
    FileServices files(settings, commandScreen);
    Program program{console, files};
    program.state.fileName = "D:\\START.BAT";  // no drive D:
    program.documentOnDiskName = program.state.fileName;
    program.state.modified = true;
    program.buffer.setLine(3, "ECHO OFF");
    // With no drive D: the rescue falls back to the root of C:, where these files take all ten
    // names it could use. The home directory is the place left.
    for (int n = 0; n <= 9; ++n) touch(driveC.path() / rescueName("START.BAT", n));

    const std::string notice = rescueUnsavedEdits(program);
    std::vector<std::filesystem::path> made;
    // The file's full name is not fixed, so the directory is listed and must hold exactly one
    // entry; its prefix, extension and mode are then checked.
    for (const auto& entry : std::filesystem::directory_iterator(home.path())) made.push_back(entry.path());
    ASSERT_EQ(made.size(), 1u) << notice;
    EXPECT_TRUE(made[0].filename().string().starts_with("kalventor-rescue-")) << made[0];
    EXPECT_EQ(made[0].extension(), ".txt");
    EXPECT_EQ(readFile(made[0]), "ECHO OFF\r\n");
    struct stat status;
    ASSERT_EQ(::stat(made[0].c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_NE(notice.find(made[0].string()), std::string::npos) << notice;

    // And where even that fails, the user is told why.
    program.files.abandonOpenFile();
    // These settings come without the home directory set above. Drive D: is still absent and the
    // ten names on C: are still taken.
    DosSettings noHome = ProgramHarness::settingsFor(driveC);
    FileServices filesWithoutHome(noHome, commandScreen);
    Program orphan{console, filesWithoutHome};
    // The state, the name on disk and the buffer are copied so that the second program holds the
    // same unsaved edits as the first.
    orphan.state = program.state;
    orphan.documentOnDiskName = program.documentOnDiskName;
    orphan.buffer = program.buffer;
    const std::string failed = rescueUnsavedEdits(orphan);
    EXPECT_NE(failed.find("could not be written anywhere"), std::string::npos) << failed;
}

// The edits go under the name of the file they were made to, which is not
// always the name shown: a start-up file is named before its backup offer,
// and a New name that fails stays shown.
TEST(Rescue, IsNamedAfterTheFileTheLinesCameFrom) {
    struct Case {
        const char* what;
        std::vector<std::string> keys;
        const char* rescuedIn;
        const char* rescuedText;
        const char* editsOf;
    };
    // In the AUTOEXEC.BAT cases "n" declines the backup offer and X overtypes the P of PATH,
    // giving XATH. After the failed New name the screen shows NODIR\X.BAT, but the lines still
    // came from AUTOEXEC.BAT, so the rescue is AUTOEXEC.SAV.
    const std::vector<Case> cases = {
        {"untitled, at CONFIG.SYS's backup offer", {"e", "X", keys::escape, "f", "c"}, "UNTITLED.SAV", "X\r\n",
         "UNTITLED.BAT"},
        {"AUTOEXEC.BAT, after a New name that failed",
         std::vector<std::string>{"f", "a", "n", "e", "X", keys::escape, "s", "n"} + testing::typed("NODIR\\X.BAT") +
             std::vector<std::string>{keys::enter, "x"},
         "AUTOEXEC.SAV", "XATH C:\\DOS\r\n", "C:\\AUTOEXEC.BAT"},
        // Delete, No renames the document UNTITLED.BAT, and the lines are that from then on.
        // Yes to "start a file named" makes an empty file, which holds none
        // of the edits.
        {"untitled, after Delete of a file never saved and yes to start it",
         std::vector<std::string>{"e"} + testing::typed("HELLO") + std::vector<std::string>{keys::escape, "f", "d", "y", "y"},
         "UNTITLED.SAV", "HELLO\r\n", "UNTITLED.BAT"},
        {"AUTOEXEC.BAT, renamed by Delete, No", {"f", "a", "n", "e", "X", keys::escape, "f", "d", "n"}, "UNTITLED.SAV",
         "XATH C:\\DOS\r\n", "UNTITLED.BAT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramHarness harness;
        writeFile(harness.driveC / "AUTOEXEC.BAT", "PATH C:\\DOS\r\n");
        harness.pastTitleScreen().type(c.keys);
        // The program must still be running when the keys run out, because the rescue below works
        // on the lines it holds in memory at that moment.
        ASSERT_FALSE(harness.run());
        const std::string notice = rescueUnsavedEdits(harness.program);
        EXPECT_EQ(readFile(harness.driveC / c.rescuedIn), c.rescuedText) << notice;
        EXPECT_NE(notice.find(std::string("the unsaved edits of ") + c.editsOf + " are in"), std::string::npos)
            << notice;
    }
}

}  // namespace
}  // namespace kalventor
