/*
 * Checks which DOS error code comes out when the host refuses or fails an operation. One test
 * feeds errno values straight to dosErrorFor; the others bring about real failures with a full
 * tmpfs, a read-only mount, an immutable file and a child process without privileges. Those also
 * look at the files afterwards, so a right code does not hide a lost file or a leftover.
 */
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "dos_fixture.h"
#include "mount_fixture.h"
#include "platform/dos/host_errors.h"

namespace kalventor::testing {
namespace {

using dos::HostOperation;

// The operation is part of the key because one errno gives different codes: ENOENT is 53 when
// deleting, 76 when walking a path and 71 when opening a drive.
struct MappingCase {
    int hostError;
    HostOperation operation;
    int code;
};

// The table as the program meets it: each row is a host error in one place.
TEST(HostErrors, BecomeTheCodesDosGives) {
    using enum HostOperation;
    const std::vector<MappingCase> cases = {
        {ENOENT, openingToRead, 53},      {ENOENT, walkingPath, 76},        {ENOENT, openingToWrite, 76},
        {ENOENT, deleting, 53},           {ENOENT, openingDrive, 71},       {ENOENT, printing, 68},
        {ENOENT, startingCommand, 5},     {ENOTDIR, openingToRead, 76},     {ENOTDIR, walkingPath, 76},
        {EACCES, openingToRead, 75},      {EACCES, openingToWrite, 75},     {EACCES, writing, 70},
        {EACCES, deleting, 75},           {EACCES, startingCommand, 5},     {EPERM, openingToWrite, 75},
        {EPERM, deleting, 75},            {EROFS, openingToWrite, 70},      {EROFS, writing, 70},
        {EROFS, deleting, 75},            {ETXTBSY, openingToWrite, 70},    {EBUSY, openingToRead, 70},
        {EISDIR, openingToRead, 75},      {ENAMETOOLONG, openingToRead, 64}, {ENOSPC, writing, 61},
        {ENOSPC, openingToWrite, 61},     {EDQUOT, writing, 61},            {EFBIG, writing, 61},
        {ENOSPC, printing, 27},           {EIO, writing, 57},               {EIO, reading, 57},
        {EIO, openingToRead, 57},         {EIO, printing, 25},              {EUCLEAN, writing, 72},
        {EBADMSG, reading, 72},           {ENOMEDIUM, writing, 71},         {ENXIO, printing, 68},
        {ETIMEDOUT, printing, 24},        {EAGAIN, printing, 24},           {EMFILE, openingToRead, 67},
        {ENFILE, openingToWrite, 67},     {ENOMEM, startingCommand, 7},     {EAGAIN, startingCommand, 7},
        {ENOEXEC, startingCommand, 5},    {ELOOP, openingToRead, 75},       {EXDEV, walkingPath, 76},
        // Errors the table does not name: the device failed.
        {EPROTO, openingToRead, 57},      {EPROTO, writing, 57},            {EPROTO, deleting, 57},
        {EPROTO, printing, 57},           {EPROTO, startingCommand, 5},     {EPROTO, openingDrive, 71},
    };
    // The last rows of the table show that the fallback depends on the operation too: EPROTO gives
    // 57 when reading or writing, but 5 when starting a command and 71 when opening a drive.
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<int>(dos::dosErrorFor(c.hostError, c.operation)), c.code)
            << std::strerror(c.hostError) << " in operation " << static_cast<int>(c.operation);
    }
}

TEST_F(MountFixture, AFullDiskIsDiskFullAndTheOldFileSurvives) {
    const auto disk = drive / "full";
    mountTmpfs(disk, "size=64k");
    writeFile(disk / "AUTOEXEC.BAT", "OLD\r\n");
    DosSettings s = settings();
    s.drives['A'] = disk;
    FileServices files(s, output);
    const int code = codeOf([&] {
        // The whole save is one call for codeOf, since the error may surface in a writeLine or
        // only in close, depending on buffering. The text is 1000 lines of 200 characters plus CR
        // LF, 202000 bytes against a disk of 65536, so it cannot fit.
        files.openForWriting("A:\\AUTOEXEC.BAT");
        for (int i = 0; i < 1000; ++i) files.writeLine(std::string(200, 'x'));
        files.close();
    });
    EXPECT_EQ(code, 61);
    EXPECT_EQ(readFile(disk / "AUTOEXEC.BAT"), "OLD\r\n");
    // A partly written temporary file would show up here as a second entry.
    EXPECT_EQ(entriesOf(disk), std::set<std::string>{"AUTOEXEC.BAT"});
    // And the disk has its room back: a small file still fits.
    files.openForWriting("A:\\SMALL.TXT");
    // The same services are used again. If a writeLine threw, close was skipped above, so a failed
    // save must not keep the next file from being opened.
    files.writeLine("fits");
    files.close();
    EXPECT_EQ(readFile(disk / "SMALL.TXT"), "fits\r\n");
}

TEST_F(MountFixture, AWriteProtectedDiskRefusesWritesAndDeletes) {
    const auto source = drive / "disk";
    writeFile(source / "CONFIG.SYS", "OLD\r\n");
    const auto protectedDisk = drive / "protected";
    // The same directory is reachable by two paths, and only the second is read-only. The writable
    // one is used at the end to look at what is really there.
    bindReadOnly(source, protectedDisk);
    DosSettings s = settings();
    s.drives['A'] = protectedDisk;
    FileServices files(s, output);
    // The refusal comes at opening, before any line is written, for an existing and for a new name
    // alike. Deleting on the same disk gives 75 instead, as the EROFS rows of the table say.
    EXPECT_EQ(codeOf([&] { files.openForWriting("A:\\CONFIG.SYS"); }), 70);
    EXPECT_EQ(codeOf([&] { files.openForWriting("A:\\NEW.TXT"); }), 70);
    EXPECT_EQ(codeOf([&] { files.deleteFile("A:\\CONFIG.SYS"); }), 75);
    EXPECT_EQ(codeOf([&] { files.deleteFile("A:\\*.*"); }), 75);
    files.openForReading("A:\\CONFIG.SYS");
    EXPECT_EQ(files.readLine(), "OLD");
    files.close();
    EXPECT_EQ(entriesOf(source), std::set<std::string>{"CONFIG.SYS"});
}

void setImmutable(const std::filesystem::path& path, bool on) { setInodeFlag(path, FS_IMMUTABLE_FL, on); }

// An immutable file (chattr +i) is write-protected even for root. The drive
// is a tmpfs of its own, so the test does not depend on the file system of
// the temporary directory; the flag is lifted again whatever happens.
TEST_F(MountFixture, AnImmutableFileIsNeitherReplacedNorDeleted) {
    const auto disk = drive / "disk";
    mountTmpfs(disk, "size=1m");
    writeFile(disk / "CONFIG.SYS", "OLD\r\n");
    writeFile(disk / "OTHER.SYS", "OTHER\r\n");
    setImmutable(disk / "CONFIG.SYS", true);
    // The destructor clears the flag on every way out of the test, a failed assertion or an
    // exception included. An immutable file cannot be unlinked, so a flag left set would hinder
    // the cleanup.
    struct Unlock {
        std::filesystem::path path;
        ~Unlock() { setImmutable(path, false); }
    } unlock{disk / "CONFIG.SYS"};
    DosSettings s = settings();
    s.drives['A'] = disk;
    FileServices files(s, output);
    EXPECT_EQ(codeOf([&] { files.openForWriting("A:\\CONFIG.SYS"); }), 75);
    EXPECT_EQ(codeOf([&] { files.deleteFile("A:\\CONFIG.SYS"); }), 75);
    // The pattern matches both files. OTHER.SYS is gone afterwards although CONFIG.SYS was
    // refused, so one refusal does not end the walk.
    EXPECT_EQ(codeOf([&] { files.deleteFile("A:\\*.SYS"); }), 75) << "the others go, the failure is reported";
    EXPECT_EQ(readFile(disk / "CONFIG.SYS"), "OLD\r\n");
    EXPECT_EQ(entriesOf(disk), std::set<std::string>{"CONFIG.SYS"});
}

// The codes an unprivileged user gets, from a child that has given up root
// (as runuser -u nobody would).
TEST_F(DosFixture, AnUnprivilegedUserMeetsPermissionsAs75) {
    // The modes are set with chmod so that the umask does not matter. Others may read PUBLIC.TXT
    // but not SECRET.TXT, may not enter LOCKED, and may enter the drive without creating or
    // deleting in it.
    writeFile(drive / "SECRET.TXT", "secret\r\n");
    ::chmod((drive / "SECRET.TXT").c_str(), 0600);
    writeFile(drive / "PUBLIC.TXT", "public\r\n");
    ::chmod((drive / "PUBLIC.TXT").c_str(), 0644);
    std::filesystem::create_directories(drive / "LOCKED");
    ::chmod((drive / "LOCKED").c_str(), 0700);
    ::chmod(drive.path().c_str(), 0755);

    // A failed expectation in the child would not reach the parent's test result, so the child
    // only sends its codes through this pipe and the parent judges them.
    int results[2];
    ASSERT_EQ(::pipe(results), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, which runs no destructors; otherwise its copy of the fixture
    // would remove the drive the parent still needs.
    if (child == 0) {
        ::close(results[0]);
        // The groups go first and the user last, because a process that has given up root may no
        // longer change its groups.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(2);
        FileServices files(settings(), output);
        // A braced list is evaluated from left to right, so the calls run in this order on the
        // same services, and each position matches the index checked below.
        const int codes[] = {
            codeOf([&] { files.openForReading("SECRET.TXT"); }),
            codeOf([&] { files.openForWriting("PUBLIC.TXT"); }),
            codeOf([&] { files.openForWriting("NEW.TXT"); }),
            codeOf([&] { files.deleteFile("PUBLIC.TXT"); }),
            codeOf([&] { files.openForReading("LOCKED\\X.TXT"); }),
            codeOf([&] {
                files.openForReading("PUBLIC.TXT");
                files.close();
            }),
        };
        ::_exit(::write(results[1], codes, sizeof codes) == static_cast<ssize_t>(sizeof codes) ? 0 : 3);
    }
    ::close(results[1]);
    // The parent has closed its own writing end, so a child that dies without writing gives end of
    // file here and not an endless wait.
    int codes[6] = {};
    const ssize_t got = ::read(results[0], codes, sizeof codes);
    ::close(results[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Status 2 means the change of user failed, and 3 that the codes were not written whole.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not become nobody";
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof codes));
    EXPECT_EQ(codes[0], 75) << "reading a file of root's";
    EXPECT_EQ(codes[1], 75) << "replacing a file of root's";
    EXPECT_EQ(codes[2], 75) << "creating in a directory of root's";
    EXPECT_EQ(codes[3], 75) << "deleting in a directory of root's";
    // X.TXT does not exist, but the closed directory is met first, so the code is 75 and not the
    // 53 of a missing file.
    EXPECT_EQ(codes[4], 75) << "looking into a directory closed to others";
    EXPECT_EQ(codes[5], 0) << "reading what everyone may";
    EXPECT_EQ(readFile(drive / "PUBLIC.TXT"), "public\r\n");
    EXPECT_EQ(entriesOf(drive.path()), (std::set<std::string>{"LOCKED", "PUBLIC.TXT", "SECRET.TXT"}));
}

}  // namespace
}  // namespace kalventor::testing
