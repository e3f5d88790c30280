/*
 * Runs FileServices on a FAT disk image and checks the outcome from outside, by reading the image
 * through TestImage and the host directory through readFile. The fixture's settings make C: the
 * image and D: the host directory. A test builds its FileServices from them with the shared
 * output, which commandRows splits into rows, while DOS failures are compared as the codes
 * failureOf returns. The last two tests need no fixture: one checks the drives found in a command
 * line, the other the drive settings read from an environment and written back to one.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "format_fixture.h"
#include "platform/dos/dos_settings.h"
#include "platform/dos/file_services.h"
#include "platform/dos/image/command_drives.h"
#include "host_files.h"

namespace kalventor::testing {
namespace {

// FileServices with C: a partitioned FAT16 image (its first FAT partition)
// and D: a host directory.
struct ImageServices : ::testing::Test {
    TestImage image{ImageKind::fat16Partition};
    TempDir directory;
    TextOutput output;

    // Built afresh on each call, so a test can change its own copy before making a FileServices,
    // as the COMSPEC test does.
    DosSettings settings() const {
        DosSettings s;
        s.images['C'] = {image.file, std::nullopt};
        s.drives['D'] = directory.path();
        s.builtinInterpreter = KALVENTOR_COMMAND_PATH;
        s.searchPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        return s;
    }

    // The lines a command wrote.
    std::vector<std::string> commandRows(FileServices& files, const std::string& line) {
        // One output serves the whole test, so the text of earlier commands must go first or it
        // would be counted among this command's rows.
        output.text.clear();
        files.runCommand(line);
        std::vector<std::string> rows;
        std::size_t start = 0;
        // A row ends at '\n' and loses one '\r' before it: "a\r\nb" gives the single row "a",
        // since a tail without a line end is dropped.
        for (std::size_t end; (end = output.text.find('\n', start)) != std::string::npos; start = end + 1) {
            std::string row = output.text.substr(start, end - start);
            if (row.ends_with('\r')) row.pop_back();
            rows.push_back(row);
        }
        return rows;
    }
};

TEST_F(ImageServices, ADocumentIsWrittenReadAndDeletedOnTheImage) {
    FileServices files(settings(), output);
    files.openForWriting("C:\\CONFIG.SYS");
    files.writeLine("DEVICE=C:\\DOS\\HIMEM.SYS");
    files.writeLine("FILES=30");
    EXPECT_EQ(image.get("::/CONFIG.SYS"), "<missing>");  // nothing reaches the image before close
    files.close();
    EXPECT_EQ(image.get("::/CONFIG.SYS"), "DEVICE=C:\\DOS\\HIMEM.SYS\r\nFILES=30\r\n");

    files.openForReading("c:\\config.sys");
    EXPECT_EQ(files.readLine(), "DEVICE=C:\\DOS\\HIMEM.SYS");
    // Deleting the file while it is open for reading fails with 55 and must not disturb the
    // reader, which goes on to the second line.
    EXPECT_EQ(failureOf([&] { files.deleteFile("C:\\CONFIG.SYS"); }), 55);
    EXPECT_EQ(files.readLine(), "FILES=30");
    EXPECT_TRUE(files.atEndOfFile());
    files.close();
    // CONFIGURE has nine characters, one more than an 8.3 base name holds, so the open itself
    // fails, before any line is written.
    EXPECT_EQ(failureOf([&] { files.openForWriting("C:\\CONFIGURE.SYS"); }), 64);
    files.deleteFile("C:\\CONFIG.SYS");
    EXPECT_EQ(failureOf([&] { files.openForReading("C:\\CONFIG.SYS"); }), 53);
    EXPECT_EQ(image.names(), std::vector<std::string>{});
    EXPECT_EQ(image.check(), "");
}

TEST_F(ImageServices, TheBackupCopyAndItsUndoWorkInsideTheImageAndAcrossDrives) {
    // The length is given because the text ends in a NUL: 8 characters, CR LF, 0x1A and 0x00 make
    // 12 bytes, and without the count the string would stop at 11. A copy that took 0x1A, the DOS
    // end-of-file mark, as the end would lose bytes here.
    const std::string text("FILES=30\r\n\x1A\x00", 12);
    image.put("::/CONFIG.SYS", text);
    FileServices files(settings(), output);
    EXPECT_EQ(commandRows(files, "COPY C:\\CONFIG.SYS  C:\\CONFIG.OLD"), std::vector<std::string>{"        1 file(s) copied"});
    EXPECT_EQ(image.get("::/CONFIG.OLD"), text);
    // Edits the original behind the services' back, so that the copy back has something to undo
    // and must replace an existing file.
    image.put("::/CONFIG.SYS", "EDITED\r\n");
    EXPECT_EQ(commandRows(files, "COPY C:\\CONFIG.OLD C:\\CONFIG.SYS"), std::vector<std::string>{"        1 file(s) copied"});
    EXPECT_EQ(image.get("::/CONFIG.SYS"), text);
    EXPECT_EQ(commandRows(files, "COPY C:\\CONFIG.SYS D:\\"), std::vector<std::string>{"        1 file(s) copied"});
    EXPECT_EQ(readFile(directory / "CONFIG.SYS"), text);
    EXPECT_EQ(commandRows(files, "COPY D:\\CONFIG.SYS C:\\NEW.SYS"), std::vector<std::string>{"        1 file(s) copied"});
    EXPECT_EQ(image.get("::/NEW.SYS"), text);
    // The two names differ in case alone, so they must be recognised as one file before anything
    // is written over it.
    EXPECT_EQ(commandRows(files, "COPY C:\\CONFIG.SYS c:\\config.sys"),
              (std::vector<std::string>{"File cannot be copied onto itself", "        0 file(s) copied"}));
    EXPECT_EQ(image.names(), (std::vector<std::string>{"CONFIG.OLD", "CONFIG.SYS", "NEW.SYS"}));
    EXPECT_EQ(image.check(), "");
}

// A file on an image has no inode: its stamp is its size and time, as the
// read found them. Contents compare byte for byte across the drives.
TEST_F(ImageServices, AStampIsTheSizeAndTimeAndContentsCompareAcrossDrives) {
    image.put("::/CONFIG.SYS", "FILES=30\r\n");
    FileServices files(settings(), output);
    const auto stamp = files.fileStamp("C:\\CONFIG.SYS");
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp->device, 0u);
    EXPECT_EQ(stamp->inode, 0u);
    EXPECT_EQ(stamp->size, 10);
    files.openForReading("c:\\config.sys");
    files.close();
    EXPECT_EQ(files.lastReadStamp(), stamp);
    EXPECT_FALSE(files.fileStamp("C:\\NONE.SYS"));

    EXPECT_EQ(files.runCommand("COPY C:\\CONFIG.SYS D:\\"), 0);
    EXPECT_TRUE(files.sameBytes("C:\\CONFIG.SYS", "D:\\CONFIG.SYS"));
    // One more digit makes the file 11 bytes instead of 10, so the stamp differs by its size even
    // if both writes fall within the same two-second step of FAT's file times.
    image.put("::/CONFIG.SYS", "FILES=300\r\n");
    EXPECT_NE(files.fileStamp("C:\\CONFIG.SYS"), stamp);
    EXPECT_FALSE(files.sameBytes("C:\\CONFIG.SYS", "D:\\CONFIG.SYS"));
    EXPECT_FALSE(files.sameBytes("C:\\NONE.SYS", "C:\\NONE.SYS")) << "a file that cannot be read is no copy";
}

TEST_F(ImageServices, ACopyOntoAnImageInUseCopiesNothingAndSaysWhy) {
    image.put("::/CONFIG.SYS", "FILES=30\r\n");
    // An open file description lock conflicts with other descriptors even inside one process, so
    // this test can play the other program itself. The descriptor must stay open to the end of the
    // test, as closing it would drop the lock.
    dos::UniqueFd emulator(::open(image.file.c_str(), O_RDWR | O_CLOEXEC));
    // The zeroed fields matter: a length of 0 locks from the start to the end of the file however
    // long it is, and F_OFD_SETLK requires a zero l_pid.
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(emulator.get(), F_OFD_SETLK, &whole), 0);
    FileServices files(settings(), output);
    EXPECT_EQ(commandRows(files, "COPY C:\\CONFIG.SYS  C:\\CONFIG.OLD"),
              (std::vector<std::string>{"Access denied - C:\\CONFIG.OLD", "        0 file(s) copied"}));
    EXPECT_EQ(files.runCommand("COPY C:\\CONFIG.SYS  C:\\CONFIG.OLD"), 1) << "the interpreter says it failed";
    // The refusal comes at the open, not at close, so no text is taken that could not be saved.
    // Reading, below, still works under the lock.
    EXPECT_EQ(failureOf([&] { files.openForWriting("C:\\CONFIG.SYS"); }), 70);
    EXPECT_EQ(failureOf([&] { files.deleteFile("C:\\CONFIG.SYS"); }), 75);
    files.openForReading("C:\\CONFIG.SYS");
    EXPECT_EQ(files.readLine(), "FILES=30");
    files.close();
    EXPECT_EQ(image.names(), std::vector<std::string>{"CONFIG.SYS"});
}

TEST_F(ImageServices, ALineNamingAnImageDriveGoesToTheBuiltInInterpreterEvenWithComspec) {
    image.put("::/CONFIG.SYS", "X\r\n");
    std::ofstream(directory / "A.TXT") << "A";
    // A COMSPEC that only shows what it was given.
    const auto comspec = directory / "echo.sh";
    // The temporary stream closes at the end of the statement, so the script is complete before it
    // is run. It prints its second argument, where the command line is expected.
    std::ofstream(comspec) << "#!/bin/sh\necho \"host: $2\"\n";
    std::filesystem::permissions(comspec, std::filesystem::perms::owner_all);
    DosSettings withComspec = settings();
    withComspec.comspec = comspec;
    FileServices files(withComspec, output);
    EXPECT_EQ(commandRows(files, "COPY C:\\CONFIG.SYS C:\\CONFIG.OLD"), std::vector<std::string>{"        1 file(s) copied"});
    EXPECT_EQ(image.get("::/CONFIG.OLD"), "X\r\n");
    EXPECT_EQ(commandRows(files, "COPY D:\\A.TXT D:\\B.TXT"), std::vector<std::string>{"host: COPY D:\\A.TXT D:\\B.TXT"});
    // The script copies nothing, so a missing B.TXT shows that the built-in interpreter did not
    // carry out the line as well.
    EXPECT_EQ(readFile(directory / "B.TXT"), "<missing>");
}

TEST(CommandDrives, AreTheDrivesOfTheLinesNames) {
    using dos::image::drivesNamedBy;
    // A name without a drive counts as C:, so "copy config.sys d:x.bak /y" gives C and D, while
    // the command word counts only if it carries a drive itself. Blanks, '+', ',', ';' and '=' all
    // separate names, and switches add nothing.
    const std::vector<std::pair<std::string, std::set<char>>> cases = {
        {"COPY C:\\CONFIG.SYS  C:\\CONFIG.OLD", {'C'}},
        {"COPY a:\\X.TXT d:\\", {'A', 'D'}},
        {"copy config.sys d:x.bak /y", {'C', 'D'}},
        {"COPY A:X+B:Y,E:Z;F:W=G:V", {'A', 'B', 'E', 'F', 'G'}},
        {"D:\\UTIL\\EDIT.COM", {'D'}},
        {"VER", {}},
        {"", {}},
        {"  ECHO /?", {}},
    };
    for (const auto& [line, drives] : cases) EXPECT_EQ(drivesNamedBy(line), drives) << line;
}

TEST(ImageSettings, ADriveNamingARegularFileIsAnImage) {
    TempDir directory;
    const auto disk = directory / "disk.img";
    TestImage::createEmpty(disk);
    std::filesystem::create_directories(directory / "d-drive");
    const std::map<std::string, std::string> environment = {
        {"KALVENTOR_DRIVE_C", disk.string() + ":2"},
        {"KALVENTOR_DRIVE_A", disk.string()},
        {"KALVENTOR_DRIVE_D", (directory / "d-drive").string()},
    };
    // The returned pointers point into the map's strings, which outlive the call; an unset
    // variable gives null.
    const DosSettings settings = settingsFromEnvironment([&](const char* name) -> const char* {
        const auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
    });
    EXPECT_EQ(settings.images, (std::map<char, dos::image::ImageSetting>{{'A', {disk, std::nullopt}}, {'C', {disk, 2}}}));
    EXPECT_EQ(settings.drives, (std::map<char, std::filesystem::path>{{'D', directory / "d-drive"}}));
    // The inherited KALVENTOR_DRIVE_Q is dropped, so a child sees just the drives set here.
    // Directories come before images, and ":2" is written back only for the image that has a
    // partition.
    const auto child = environmentWithDrives({"PATH=/bin", "KALVENTOR_DRIVE_Q=/old"}, settings.drives, settings.images);
    EXPECT_EQ(child, (std::vector<std::string>{"PATH=/bin", "KALVENTOR_DRIVE_D=" + (directory / "d-drive").string(),
                                               "KALVENTOR_DRIVE_A=" + disk.string(),
                                               "KALVENTOR_DRIVE_C=" + disk.string() + ":2"}));
}

}  // namespace
}  // namespace kalventor::testing
