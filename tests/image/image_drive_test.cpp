/*
 * Tests ImageDrive, which reads, replaces and deletes files by DOS path inside a FAT disk image.
 * The tests set up and inspect each image through TestImage, which runs external tools on it, so
 * the drive's work is judged by a second implementation. Saves go through a writer that changes
 * the image at commit. Refusals are compared as the integer codes failureOf takes from a DosError.
 * The parameterized tests repeat on a floppy, a FAT16 partition and a FAT32 partition, while the
 * ImageInUse tests hold locks or open descriptors on the image and expect writing to be refused
 * and reading to go on.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "image_fixture.h"
#include "platform/dos/dos_name.h"

namespace kalventor::testing {
namespace {

using dos::DosPath;
using dos::NameKind;
using dos::image::ImageDrive;
using dos::image::ImageFileKey;

// Parses a name that must denote one file. A parse failure surfaces where this is called, so the
// tests of refusals call it inside the lambda given to failureOf.
DosPath file(const std::string& name) { return dos::parseDosName(name, NameKind::file); }
DosPath pattern(const std::string& name) { return dos::parseDosName(name, NameKind::pattern); }

// getenv may return null, which std::string must not be built from, so an unset PATH becomes an
// empty string.
std::string searchPath() { return std::getenv("PATH") ? std::getenv("PATH") : ""; }

// Reads from the descriptor's current position until read returns 0 or less, and keeps NUL bytes
// because it appends by length.
std::string contentOf(const dos::UniqueFd& fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd.get(), buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

// The key and status that openToRead fills in are dropped here; tests that need them call
// openToRead themselves.
std::string read(const ImageDrive& drive, const std::string& name) {
    ImageFileKey key;
    struct stat status;
    return contentOf(drive.openToRead(file(name), key, status));
}

// The three steps of a save, in the order they need: start, write, commit. Tests that must act
// between the steps, to set times or take a lock, use the writer directly.
void save(const ImageDrive& drive, const std::string& name, const std::string& bytes) {
    auto writer = drive.startReplacing(file(name));
    writer.write(bytes);
    writer.commit();
}

// Every byte value, CR LF, Ctrl-Z and NUL among them: nothing is translated.
std::string everyByte() {
    // The result is 275 bytes: the 256 values 0 to 255, then 19 more that end in CR LF and Ctrl-Z.
    // The counter is an int because a char could not count up to 256.
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    return bytes + "DEVICE=HIMEM.SYS\r\n\x1A";
}

// The members are initialized in the order they are declared, and drive reads image.setting, so
// image must stay first. Each test gets a new image.
struct ImageDriveTest : ::testing::TestWithParam<ImageKind> {
    TestImage image{GetParam()};
    ImageDrive drive{image.setting, searchPath()};
};

TEST_P(ImageDriveTest, FilesRoundTripByteForByte) {
    // Put there by the tools, so the first read tests the drive without depending on its own
    // saving.
    image.put("::/CONFIG.SYS", "FILES=30\r\nBUFFERS=20\r\n");
    EXPECT_EQ(read(drive, "C:\\CONFIG.SYS"), "FILES=30\r\nBUFFERS=20\r\n");
    save(drive, "C:\\CONFIG.SYS", everyByte());
    // A new file named in lower case must be stored as AUTOEXEC.BAT, the name the tools are asked
    // for below.
    save(drive, "c:\\autoexec.bat", "@ECHO OFF\r\n");
    save(drive, "C:\\EMPTY.TXT", "");
    EXPECT_EQ(image.get("::/CONFIG.SYS"), everyByte());
    EXPECT_EQ(read(drive, "C:\\CONFIG.SYS"), everyByte());
    EXPECT_EQ(image.get("::/AUTOEXEC.BAT"), "@ECHO OFF\r\n");
    EXPECT_EQ(read(drive, "C:\\EMPTY.TXT"), "");
    // Nothing left behind: no temporaries beside the files.
    EXPECT_EQ(image.names(), (std::vector<std::string>{"AUTOEXEC.BAT", "CONFIG.SYS", "EMPTY.TXT"}));
    // An empty report means that fsck.fat found nothing wrong with the volume after the saves.
    EXPECT_EQ(image.check(), "");
}

TEST_P(ImageDriveTest, NamesAreFoundInSubdirectoriesWithoutRegardToCase) {
    image.makeDirectory("::/DOS");
    image.put("::/DOS/HIMEM.SYS", "himem");
    // A name outside the 8.3 form, so the directory also gives it the short name LONGNA~1.TXT, and
    // that is the name the drive is asked for.
    image.put("::/DOS/Long Name.txt", "long");
    image.put("::/lower.txt", "lower");
    EXPECT_EQ(read(drive, "c:\\dos\\himem.sys"), "himem");
    EXPECT_EQ(read(drive, "C:/Dos/HiMem.Sys"), "himem");
    EXPECT_EQ(read(drive, "C:\\..\\..\\DOS\\HIMEM.SYS"), "himem");  // .. stops at the root
    EXPECT_EQ(read(drive, "C:\\DOS\\LONGNA~1.TXT"), "long");
    EXPECT_EQ(read(drive, "C:\\LOWER.TXT"), "lower");
    // Replacing through a differently cased name must reuse the entry. A second entry would show
    // up in the list of names below.
    save(drive, "C:\\dos\\himem.sys", "replaced");
    EXPECT_EQ(image.get("::/DOS/HIMEM.SYS"), "replaced");
    EXPECT_EQ(image.names("::/DOS/"), (std::vector<std::string>{"HIMEM.SYS", "LONGNA~1.TXT"}));
    EXPECT_TRUE(drive.isDirectory(dos::parseDosName("C:", NameKind::fileOrDirectory)));
    EXPECT_TRUE(drive.isDirectory(dos::parseDosName("C:\\dos", NameKind::fileOrDirectory)));
    EXPECT_FALSE(drive.isDirectory(dos::parseDosName("C:\\DOS\\HIMEM.SYS", NameKind::fileOrDirectory)));
    // existingFile gives a key that compares equal for two spellings of the same file, and an
    // empty result when there is none. The delete test relies on this key to protect an open file.
    EXPECT_EQ(drive.existingFile(file("C:\\DOS\\HIMEM.SYS")), drive.existingFile(file("c:\\dos\\Himem.sys")));
    EXPECT_FALSE(drive.existingFile(file("C:\\DOS\\NONE.SYS")));
    EXPECT_EQ(image.check(), "");
}

TEST_P(ImageDriveTest, MissingAndRefusedNamesGiveTheirCodes) {
    image.makeDirectory("::/DOS");
    image.put("::/CONFIG.SYS", "x");
    ImageFileKey key;
    struct stat status;
    // The code depends on which part of the path fails. A missing directory, or a file used as
    // one, gives 76, a missing file gives 53 and a directory opened as a file gives 75. Names that
    // break the 8.3 form give 64 even where nothing of that name exists: LONGDIRNAME has 11
    // characters where 8 are allowed, and SYSTEM has 6 where 3 are.
    const std::vector<std::pair<std::string, int>> reads = {
        {"C:\\NONE.SYS", 53},        {"C:\\NODIR\\CONFIG.SYS", 76}, {"C:\\CONFIG.SYS\\X", 76},
        {"C:\\DOS", 75},             {"C:\\LONGFILENAME.SYS", 64},  {"C:\\CONFIG.SYSTEM", 64},
        {"C:\\LONGDIRNAME\\X", 64},  {"C:\\A B", 64},
    };
    // file() runs inside the lambda, so a code thrown while the name is parsed counts just like
    // one from the drive.
    for (const auto& read : reads)
        EXPECT_EQ(failureOf([&] { drive.openToRead(file(read.first), key, status); }), read.second) << read.first;
    const std::vector<std::pair<std::string, int>> writes = {
        {"C:\\NODIR\\NEW.TXT", 76}, {"C:\\DOS", 75}, {"C:\\LONGFILENAME.SYS", 64}, {"C:\\NEW.TEXT", 64}};
    for (const auto& write : writes)
        EXPECT_EQ(failureOf([&] { drive.startReplacing(file(write.first)); }), write.second) << write.first;
    // The refused writes must not have created NEW.TXT or any other entry.
    EXPECT_EQ(image.names(), (std::vector<std::string>{"CONFIG.SYS", "DOS"}));
}

TEST_P(ImageDriveTest, DeleteTakesWhatMatchesAndRefusesWhatIsProtected) {
    image.makeDirectory("::/DOS");
    for (const char* name : {"::/A.BAK", "::/B.BAK", "::/HIDDEN.BAK", "::/KEEP.TXT", "::/RO.TXT", "::/DOS/C.BAK"})
        image.put(name, name);
    image.setAttributes("+h", "::/HIDDEN.BAK");
    image.setAttributes("+r", "::/RO.TXT");
    // The pattern removes A.BAK and B.BAK only: HIDDEN.BAK is passed over by a wildcard, and C.BAK
    // lies in a subdirectory. The second argument is the key of a file held open, here none.
    drive.deleteMatching(pattern("C:\\*.bak"), std::nullopt);
    EXPECT_EQ(image.names(), (std::vector<std::string>{"DOS", "HIDDEN.BAK", "KEEP.TXT", "RO.TXT"}));
    EXPECT_EQ(image.names("::/DOS/"), (std::vector<std::string>{"C.BAK"}));
    // Named exactly, a hidden file goes like any other.
    drive.deleteMatching(pattern("C:\\hidden.bak"), std::nullopt);
    EXPECT_EQ(failureOf([&] { drive.deleteMatching(pattern("C:\\RO.TXT"), std::nullopt); }), 75);
    // No visible .BAK file is left in the root by now, so the pattern matches nothing and gives
    // 53.
    EXPECT_EQ(failureOf([&] { drive.deleteMatching(pattern("C:\\*.BAK"), std::nullopt); }), 53);
    EXPECT_EQ(failureOf([&] { drive.deleteMatching(pattern("C:\\NODIR\\*.*"), std::nullopt); }), 76);
    EXPECT_EQ(failureOf([&] { drive.deleteMatching(pattern("C:\\TOOLONGNAME.*"), std::nullopt); }), 64);
    // *.TXT matches both the open KEEP.TXT and the read-only RO.TXT. The open file decides the
    // code, 55, and the list below shows that neither was deleted.
    const auto open = drive.existingFile(file("C:\\KEEP.TXT"));
    EXPECT_EQ(failureOf([&] { drive.deleteMatching(pattern("C:\\*.TXT"), open); }), 55);
    EXPECT_EQ(image.names(), (std::vector<std::string>{"DOS", "KEEP.TXT", "RO.TXT"}));
    EXPECT_EQ(image.check(), "");
}

TEST_P(ImageDriveTest, ReplacingKeepsTheHiddenAndSystemAttributes) {
    image.put("::/IO.SYS", "old");
    image.setAttributes("+h", "::/IO.SYS");
    image.setAttributes("+s", "::/IO.SYS");
    save(drive, "C:\\IO.SYS", "new");
    std::string attributes;
    // Without flags mattrib prints the attributes instead of changing them.
    runProgram({"mattrib", "-i", image.volumeArgument(), "::/IO.SYS"}, "", &attributes);
    const auto flags = dos::image::parseAttributes(attributes);
    ASSERT_TRUE(flags) << attributes;
    // Read-only is checked as well, since the replacement must not gain an attribute the old file
    // lacked.
    EXPECT_TRUE(flags->hidden && flags->system && !flags->readOnly) << attributes;
    EXPECT_EQ(image.get("::/IO.SYS"), "new");
}

TEST_P(ImageDriveTest, ACopyKeepsTheFilesDate) {
    const auto source = image.directory / "dated.txt";
    std::ofstream(source, std::ios::binary) << "dated";
    // FAT stores modification times in steps of two seconds. The even second 06 survives the round
    // trip exactly, where 07 would not.
    const struct timespec date[2] = {{981173106, 0}, {981173106, 0}};  // 2001-02-03 04:05:06 UTC
    ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), date, 0), 0);
    // The -m option makes mcopy keep the source file's modification time instead of using the
    // current one.
    must({"mcopy", "-m", "-i", image.volumeArgument(), source.string(), "::/DATED.TXT"});
    ImageFileKey key;
    struct stat status;
    const auto text = drive.openToRead(file("C:\\DATED.TXT"), key, status);
    EXPECT_EQ(status.st_mtim.tv_sec, 981173106);
    auto writer = drive.startReplacing(file("C:\\COPY.TXT"));
    writer.write(contentOf(text));
    // The times are handed over before commit, which is the step that puts the file on the image.
    writer.setTimes(status.st_atim, status.st_mtim);
    writer.commit();
    drive.openToRead(file("C:\\COPY.TXT"), key, status);
    EXPECT_EQ(status.st_mtim.tv_sec, 981173106);
    EXPECT_EQ(image.get("::/COPY.TXT"), "dated");
}

// kindName supplies the suffix of each test name. GoogleTest wants these unique and made of
// letters, digits and underscores, which floppy, fat16 and fat32 are.
INSTANTIATE_TEST_SUITE_P(Kinds, ImageDriveTest,
                         ::testing::Values(ImageKind::floppy, ImageKind::fat16Partition, ImageKind::fat32Partition),
                         [](const auto& info) { return kindName(info.param); });

// An image in use by another process, or one that may not be written, is only read.
struct ImageInUse : ::testing::Test {
    TestImage image{ImageKind::fat16Partition};
    ImageDrive drive{image.setting, searchPath()};
    // Runs before the test body, while the image is still free and writable, so the tool can put
    // the file there.
    void SetUp() override { image.put("::/CONFIG.SYS", "old"); }

    // Saving is refused at startReplacing, before any text is written, for an existing file and
    // for a new one alike. Only that code differs between the callers: 70 for an image in use, 75
    // for one without write permission. Delete gives 75 in both cases.
    void expectUnwritableButReadable(int saveCode) {
        EXPECT_EQ(failureOf([&] { drive.startReplacing(file("C:\\CONFIG.SYS")); }), saveCode);
        EXPECT_EQ(failureOf([&] { drive.startReplacing(file("C:\\NEW.TXT")); }), saveCode);
        EXPECT_EQ(failureOf([&] { drive.deleteMatching(pattern("C:\\CONFIG.SYS"), std::nullopt); }), 75);
        EXPECT_EQ(read(drive, "C:\\CONFIG.SYS"), "old");
        EXPECT_EQ(image.names(), (std::vector<std::string>{"CONFIG.SYS"}));
    }
};

// Any lock another process holds: a byte locked for reading (as an emulator
// marks its image), or a whole-file flock, shared or exclusive.
TEST_F(ImageInUse, AnyLockOnTheImageRefusesWriting) {
    const std::vector<std::pair<const char*, std::function<int(int)>>> locks = {
        {"a read lock on one byte", [](int fd) {
             // F_OFD_SETLK ties the lock to the open file description, so it conflicts with other
             // descriptors even within this process. A classic F_SETLK lock belongs to the process
             // and would not stop the drive under test. The empty braces also zero l_pid, which
             // this command requires.
             struct flock shared {};
             shared.l_type = F_RDLCK;
             shared.l_whence = SEEK_SET;
             // flock locks belong to the open file description too, so they also work from inside
             // the test process. LOCK_NB makes a conflict fail at once instead of hanging the
             // test.
             shared.l_start = 100;
             shared.l_len = 1;
             return ::fcntl(fd, F_OFD_SETLK, &shared);
         }},
        {"an exclusive flock", [](int fd) { return ::flock(fd, LOCK_EX | LOCK_NB); }},
        {"a shared flock", [](int fd) { return ::flock(fd, LOCK_SH | LOCK_NB); }},
    };
    for (const auto& [what, lock] : locks) {
        SCOPED_TRACE(what);
        // Opened anew for each lock and closed at the end of the round, which releases the lock
        // before the next one is tried. O_CLOEXEC keeps the spawned tools from inheriting it.
        dos::UniqueFd emulator(::open(image.file.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_EQ(lock(emulator.get()), 0);
        expectUnwritableButReadable(70);
    }
    // Once the locks are gone the image takes a save again.
    auto writer = drive.startReplacing(file("C:\\CONFIG.SYS"));
    writer.write("new");
    writer.commit();
    EXPECT_EQ(image.get("::/CONFIG.SYS"), "new");
}

TEST_F(ImageInUse, ALockTakenAfterOpeningRefusesTheSaveAndKeepsTheOldText) {
    // Starting and writing succeed because the image is still free, so the refusal has to come
    // from commit.
    auto writer = drive.startReplacing(file("C:\\CONFIG.SYS"));
    writer.write("new");
    // A write lock needs a descriptor open for writing, hence O_RDWR here where the read lock
    // above made do with O_RDONLY.
    dos::UniqueFd emulator(::open(image.file.c_str(), O_RDWR | O_CLOEXEC));
    // Zeroed start and length cover the file from its first byte to its end, however long it is.
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(emulator.get(), F_OFD_SETLK, &whole), 0);
    EXPECT_EQ(failureOf([&] { writer.commit(); }), 70);
    emulator.reset();
    EXPECT_EQ(image.get("::/CONFIG.SYS"), "old");
    EXPECT_EQ(image.names(), (std::vector<std::string>{"CONFIG.SYS"}));
}

TEST_F(ImageInUse, AnotherProcessWritingTheImageRefusesWriting) {
    // An emulator that takes no locks: a process with the image open for writing.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opening the image on the fixed descriptor 3 lets the wait below look for it under the
    // child's /proc entry.
    posix_spawn_file_actions_addopen(&actions, 3, image.file.c_str(), O_RDWR, 0);
    const char* argv[] = {"sleep", "60", nullptr};
    pid_t pid;
    ASSERT_EQ(::posix_spawnp(&pid, "sleep", &actions, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Wait until the child has the image open.
    const std::string fd3 = "/proc/" + std::to_string(pid) + "/fd/3";
    // Waits at most 500 times 10 ms, about 5 seconds.
    for (int i = 0; i < 500 && ::access(fd3.c_str(), F_OK) != 0; ++i) ::usleep(10000);
    expectUnwritableButReadable(70);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // By the time waitpid has returned the child is gone and its descriptor closed, so this save
    // must succeed.
    save(drive, "C:\\CONFIG.SYS", "new");
    EXPECT_EQ(image.get("::/CONFIG.SYS"), "new");
}

TEST_F(ImageInUse, AnImageWithoutWritePermissionIsReadOnly) {
    // Done after SetUp has put CONFIG.SYS on the image, since the tools need write permission for
    // that.
    std::filesystem::permissions(image.file, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    expectUnwritableButReadable(75);
}

TEST(ImageDrive, AShortNameHoldingAWildcardIsNeverHandedToTheTools) {
    const TestImage image(ImageKind::floppy);
    image.put("::/AX", "ax");
    image.put("::/AUTOEXEC.BAT", "@ECHO OFF");
    // Made elsewhere: an entry whose stored name is "A*", which the tools
    // would read as a pattern matching AUTOEXEC.BAT too.
    {
        std::fstream bytes(image.file, std::ios::in | std::ios::out | std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(bytes)), std::istreambuf_iterator<char>());
        // A directory entry holds its name as 11 bytes padded with spaces: AX is followed by six
        // spaces for the name and three for the extension. The byte after the A is the one to
        // overwrite.
        const auto at = all.find("AX         ");
        ASSERT_NE(at, std::string::npos);
        bytes.seekp(static_cast<std::streamoff>(at + 1));
        bytes.put('*');
    }
    const ImageDrive drive(image.setting, searchPath());
    // With the doctored entry left out, no file matches A* in the drive's eyes, so the result is
    // 53.
    EXPECT_EQ(failureOf([&] { drive.deleteMatching(pattern("C:\\A*"), std::nullopt); }), 53);
    EXPECT_EQ(image.get("::/AUTOEXEC.BAT"), "@ECHO OFF");
}

TEST(ImageDrive, AFileTooLargeToHoldInMemoryIsNotRead) {
    const TestImage image(ImageKind::floppy);
    image.put("::/HUGE.DAT", "small");
    // A directory entry that claims 2 GiB, as a damaged or crafted image may.
    {
        std::fstream bytes(image.file, std::ios::in | std::ios::out | std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(bytes)), std::istreambuf_iterator<char>());
        const auto at = all.find("HUGE    DAT");
        ASSERT_NE(at, std::string::npos);
        // The file size is a 4-byte little-endian number at offset 28 of a directory entry. The
        // bytes below give 0x7FFFFFFF, or 2147483647, while the file really holds 5 bytes.
        bytes.seekp(static_cast<std::streamoff>(at + 28));
        bytes.write("\xFF\xFF\xFF\x7F", 4);
    }
    const ImageDrive drive(image.setting, searchPath());
    ImageFileKey key;
    struct stat status;
    EXPECT_EQ(failureOf([&] { drive.openToRead(file("C:\\HUGE.DAT"), key, status); }), 7);
}

TEST(ImageDrive, AnImageWithoutFatIsADriveWithoutItsDirectory) {
    TempDir directory;
    const auto zeros = directory / "zeros.img";
    std::filesystem::resize_file(TestImage::createEmpty(zeros), 1024 * 1024);
    const ImageDrive drive({zeros, std::nullopt}, searchPath());
    ImageFileKey key;
    struct stat status;
    EXPECT_EQ(failureOf([&] { drive.openToRead(file("C:\\CONFIG.SYS"), key, status); }), 76);
    EXPECT_EQ(failureOf([&] { drive.startReplacing(file("C:\\CONFIG.SYS")); }), 76);
    const TestImage floppy(ImageKind::floppy);
    // The floppy image is one bare volume without a partition table, so asking for partition 1
    // gives the same code as an image without FAT.
    const ImageDrive noSuchPartition({floppy.file, 1}, searchPath());
    EXPECT_EQ(failureOf([&] { noSuchPartition.openToRead(file("C:\\CONFIG.SYS"), key, status); }), 76);
    // An image file that does not exist has a code of its own, 71, apart from the 76 of an image
    // that is there but holds no usable volume.
    const ImageDrive gone({directory / "gone.img", std::nullopt}, searchPath());
    EXPECT_EQ(failureOf([&] { gone.openToRead(file("C:\\CONFIG.SYS"), key, status); }), 71);
}

}  // namespace
}  // namespace kalventor::testing
