/*
 * Checks that a document written through FileServices reaches its name whole at close or not at
 * all. Each test puts known files in the fixture's drive, writes through openForWriting, writeLine
 * and close, then compares both the target's bytes and the directory's set of names, so a stray
 * temporary shows up as well as a damaged target. The ways a write can end early are a failing
 * host call, another open, a killed process and a refused open.
 */
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "dos_fixture.h"
#include "host_call_faults.h"

namespace kalventor::testing {
namespace {

constexpr const char* oldContent = "OLD LINE 1\r\nOLD LINE 2\r\n";

// A fault at the n-th call of one host call.
struct Fault {
    std::string call;
    // Counted from 1 and separately for each host call, so {"write", 3, ...} lets two writes
    // succeed first.
    int nth;
    int hostError;
    int code;  // what writeLine or close must report
};

// Writes enough lines for several host writes.
void writeDocument(FileServices& files, const std::string& name) {
    files.openForWriting(name);
    // With CR LF each line is 502 bytes, so the document is 100,400 bytes; it must stay large
    // enough for a sixth write, the highest one the table makes fail.
    for (int i = 0; i < 200; ++i) files.writeLine(std::string(500, static_cast<char>('a' + i % 26)));
    files.close();
}

TEST_F(DosFixture, EveryInjectedFailureLeavesTheOldFileAsItWas) {
    const std::vector<Fault> faults = {
        {"write", 1, ENOSPC, 61},  {"write", 3, ENOSPC, 61},    {"write", 6, EDQUOT, 61},
        {"write", 2, EIO, 57},     {"write", 4, EROFS, 70},     {"write", 5, EUCLEAN, 72},
        {"write", 5, ENOMEDIUM, 71}, {"write", 2, EFBIG, 61},   {"write", 1, EPERM, 70},
        {"fsync", 1, EIO, 57},     {"fsync", 1, ENOSPC, 61},    {"linkat", 1, ENOSPC, 61},
        {"linkat", 1, EIO, 57},    {"renameat", 1, EIO, 57},    {"renameat", 1, EACCES, 70},
    };
    for (const bool existing : {true, false}) {
        for (const auto& fault : faults) {
            // The linkat faults stay in for both rounds: a replacement also links its new file
            // under a name before renaming it over the old one.
            if (!existing && fault.call == "renameat") continue;  // a new file is linked, not renamed
            SCOPED_TRACE((existing ? "replacing, " : "creating, ") + fault.call + " #" +
                         std::to_string(fault.nth) + " fails with " + std::strerror(fault.hostError));
            // The first creating case would otherwise find the file left by the last replacing
            // case.
            std::filesystem::remove_all(drive.path() / "AUTOEXEC.BAT");
            if (existing) writeFile(drive / "AUTOEXEC.BAT", oldContent);
            const auto before = entriesOf(drive.path());
            // Made anew for each case so the call counts start at zero. It hides the table of the
            // same name for the rest of the loop body.
            HostCallFaults faults;
            faults.failAt(fault.call, fault.nth, fault.hostError);
            FileServices files(settings(), output, faults.calls);
            EXPECT_EQ(codeOf([&] { writeDocument(files, "C:\\AUTOEXEC.BAT"); }), fault.code);
            // An exact match also shows that the failed call was not tried again.
            EXPECT_EQ(faults.count(fault.call), fault.nth) << "the fault was reached";
            EXPECT_EQ(entriesOf(drive.path()), before) << "nothing new is left behind";
            if (existing) {
                EXPECT_EQ(readFile(drive / "AUTOEXEC.BAT"), oldContent);
            }
            // After the failure nothing is open.
            EXPECT_EQ(codeOf([&] { files.writeLine("X"); }), 52);
            // Closing with nothing open succeeds, and must not put the abandoned text in place,
            // hence the second look at the old file.
            EXPECT_EQ(codeOf([&] { files.close(); }), 0);
            if (existing) {
                EXPECT_EQ(readFile(drive / "AUTOEXEC.BAT"), oldContent);
            }
        }
    }
}

TEST_F(DosFixture, CloseReplacesTheFileWholeAndKeepsItsPermissionBits) {
    writeFile(drive / "AUTOEXEC.BAT", oldContent);
    ::chmod((drive / "AUTOEXEC.BAT").c_str(), 0640);
    ::chown((drive / "AUTOEXEC.BAT").c_str(), 65534, 65534);
    FileServices files(settings(), output);
    files.openForWriting("autoexec.bat");
    files.writeLine("@ECHO OFF");
    files.writeLine("PATH C:\\DOS\xB3");
    EXPECT_EQ(readFile(drive / "AUTOEXEC.BAT"), oldContent) << "untouched until close";
    files.close();
    EXPECT_EQ(readFile(drive / "AUTOEXEC.BAT"), "@ECHO OFF\r\nPATH C:\\DOS\xB3\r\n");
    struct stat status;
    ASSERT_EQ(::stat((drive / "AUTOEXEC.BAT").c_str(), &status), 0);
    // The mask drops the file type: a regular file's 0100640 becomes 0640.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(status.st_uid, 65534u);
    EXPECT_EQ(entriesOf(drive.path()), std::set<std::string>{"AUTOEXEC.BAT"});

    // An empty document gives a file of zero bytes.
    files.openForWriting("AUTOEXEC.BAT");
    files.close();
    EXPECT_EQ(readFile(drive / "AUTOEXEC.BAT"), "");
}

TEST_F(DosFixture, OpeningAnotherFileAbandonsTheOneBeingWritten) {
    writeFile(drive / "A.TXT", oldContent);
    writeFile(drive / "B.TXT", "B\r\n");
    FileServices files(settings(), output);
    files.openForWriting("A.TXT");
    files.writeLine("NEVER");
    // No close comes first, so "NEVER" must be dropped, not committed.
    files.openForReading("B.TXT");
    EXPECT_EQ(files.readLine(), "B");
    files.close();
    EXPECT_EQ(readFile(drive / "A.TXT"), oldContent);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(entriesOf(drive.path()), (std::set<std::string>{"A.TXT", "B.TXT"}));
}

// A program killed while it writes leaves the old file and nothing else.
TEST_F(DosFixture, AKilledProgramLeavesTheOldFileAndNoTemporary) {
    writeFile(drive / "CONFIG.SYS", oldContent);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FileServices files(settings(), output);
        files.openForWriting("CONFIG.SYS");
        // About 102,000 bytes go in without a close. SIGKILL cannot be caught, so no destructor or
        // handler gets to tidy up.
        for (int i = 0; i < 1000; ++i) files.writeLine(std::string(100, 'x'));
        ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child must die mid-write";
    EXPECT_EQ(readFile(drive / "CONFIG.SYS"), oldContent);
    EXPECT_EQ(entriesOf(drive.path()), std::set<std::string>{"CONFIG.SYS"});
}

TEST_F(DosFixture, AReadOnlyFileIsNotReplaced) {
    writeFile(drive / "CONFIG.SYS", oldContent);
    ::chmod((drive / "CONFIG.SYS").c_str(), 0444);
    FileServices files(settings(), output);
    // The refusal comes at opening, before any line is accepted.
    EXPECT_EQ(codeOf([&] { files.openForWriting("CONFIG.SYS"); }), 75) << "even for root, as DOS's read-only mark";
    EXPECT_EQ(readFile(drive / "CONFIG.SYS"), oldContent);
    EXPECT_EQ(entriesOf(drive.path()), std::set<std::string>{"CONFIG.SYS"});
}

}  // namespace
}  // namespace kalventor::testing
