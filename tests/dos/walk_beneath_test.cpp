// The walk that stands in for openat2 on kernels without it must resolve every
// name as the kernel's RESOLVE_IN_ROOT does: the kernel here has openat2, so
// each case is opened both ways and the results compared.
#include "platform/dos/walk_beneath.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "host_files.h"
#include "platform/dos/drive_resolver.h"
#include "platform/dos/unique_fd.h"
#include "temp_dir.h"

namespace kalventor::testing {
namespace {

namespace fs = std::filesystem;
using dos::DriveResolver;
using dos::UniqueFd;
using dos::walkBeneath;

// <top>/outside holds what must never be reached; <top>/drive is the root.
struct WalkFixture : ::testing::Test {
    TempDir top;
    // Initialised from top, so it must stay declared after it.
    fs::path drive = top / "drive";
    UniqueFd root;
    void SetUp() override {
        fs::create_directories(top / "outside");
        writeFile(top / "outside" / "SECRET.TXT", "secret");
        fs::create_directories(drive / "SUB" / "DEEP");
        writeFile(drive / "FILE.TXT", "inside");
        writeFile(drive / "SUB" / "DEEP" / "NOTE.TXT", "deep");
        // Has the same name as the directory above the root. A ".." stopped at the root makes
        // "../outside" land here, while an escape would reach the other one, a different file.
        fs::create_directories(drive / "outside");
        writeFile(drive / "outside" / "SECRET.TXT", "the drive's own");
        fs::create_directory_symlink("../outside", drive / "LINKOUT");
        fs::create_symlink("../outside/SECRET.TXT", drive / "SECRETLINK");
        // Holds the host's full path. Resolved from the root, that path does not exist inside the
        // drive, so going through this link must fail.
        fs::create_directory_symlink(top / "outside", drive / "ABS");
        fs::create_directory_symlink("..", drive / "UP");
        // From SUB, one ".." reaches the root and the second would leave it, so the link must
        // resolve to the root itself.
        fs::create_directory_symlink("../..", drive / "SUB" / "UPUP");
        fs::create_directory_symlink("DEEP", drive / "SUB" / "TODEEP");
        fs::create_symlink("LOOP", drive / "LOOP");
        fs::create_symlink("NOWHERE.TXT", drive / "DANGLING");
        // The leading slash means the drive's root, so this leads to the drive's FILE.TXT.
        fs::create_symlink("/FILE.TXT", drive / "SUB" / "ROOTED");
        root.reset(::open(drive.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(root);
    }
};

// What an open led to: the file's identity, or the error.
std::string outcome(int fd) {
    // Both ways of opening return a negative errno on failure, so a failed pair matches only when
    // the error is the same.
    if (fd < 0) return std::string("error ") + std::strerror(-fd);
    struct stat status;
    ::fstat(fd, &status);
    ::close(fd);
    // Device and inode identify the file whatever descriptor it was opened through, and also work
    // for directories and O_PATH descriptors, which cannot be read.
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

TEST_F(WalkFixture, ResolvesEveryNameAsTheKernelDoes) {
    const char* const names[] = {
        "FILE.TXT", "./FILE.TXT", "/FILE.TXT", "SUB/DEEP/NOTE.TXT", "SUB//DEEP/./NOTE.TXT", "SUB/../FILE.TXT",
        "../../../FILE.TXT", "..", ".", "SUB/DEEP/../../..", "LINKOUT/SECRET.TXT", "SECRETLINK", "ABS/SECRET.TXT",
        "UP/FILE.TXT", "UP/UP/outside/SECRET.TXT", "SUB/UPUP/FILE.TXT", "SUB/TODEEP/NOTE.TXT", "SUB/TODEEP/../..",
        "SUB/ROOTED", "LOOP", "LOOP/FILE.TXT", "DANGLING", "NOSUCH/FILE.TXT", "FILE.TXT/X", "FILE.TXT/", "SUB/",
        "LINKOUT", "LINKOUT/", "SUB/TODEEP", "/", "//SUB", ""};
    // The flags change what the last component may be: with O_PATH | O_NOFOLLOW a final link is
    // opened itself, so even LOOP and DANGLING succeed, while O_RDONLY | O_NOFOLLOW refuses it.
    // Links earlier in the name are still followed.
    const struct {
        const char* name;
        int flags;
    } modes[] = {
        {"O_RDONLY", O_RDONLY},
        {"O_PATH", O_PATH},
        {"O_PATH | O_NOFOLLOW", O_PATH | O_NOFOLLOW},
        {"O_RDONLY | O_DIRECTORY", O_RDONLY | O_DIRECTORY},
        {"O_RDONLY | O_NOFOLLOW", O_RDONLY | O_NOFOLLOW},
    };
    // No mode creates anything, so the tree stays the same and the pairs are independent of order.
    for (const auto& mode : modes)
        for (const char* name : names)
            EXPECT_EQ(outcome(walkBeneath(root.get(), name, mode.flags)),
                      outcome(DriveResolver::openBeneath(root.get(), name, mode.flags)))
                << '"' << name << "\" with " << mode.name;
}

TEST_F(WalkFixture, CreatesThroughLinksOnlyInsideTheRoot) {
    struct Case {
        const char* name;
        int flags;
        const char* created;  // beneath the drive, or "" for nothing
        int error;
    };
    // Order matters for DANGLING: the O_EXCL case expects the link to have no target again after
    // the case before it created one.
    const Case cases[] = {
        {"NEW.TXT", O_WRONLY | O_CREAT, "NEW.TXT", 0},
        {"DANGLING", O_WRONLY | O_CREAT, "NOWHERE.TXT", 0},  // the link's target, as open(2) makes it
        {"DANGLING", O_WRONLY | O_CREAT | O_EXCL, "", EEXIST},
        {"LINKOUT/NEW.TXT", O_WRONLY | O_CREAT, "outside/NEW.TXT", 0},
        {"ABS/NEW.TXT", O_WRONLY | O_CREAT, "", ENOENT},  // its absolute target is not in the drive
        {"NEWDIR/", O_WRONLY | O_CREAT, "", EISDIR},
        {"SUB", O_WRONLY | O_CREAT, "", EISDIR},
    };
    for (const Case& c : cases) {
        const int fd = walkBeneath(root.get(), c.name, c.flags, 0644);
        if (c.error != 0) {
            EXPECT_EQ(fd, -c.error) << c.name;
        } else {
            EXPECT_GE(fd, 0) << c.name;
            EXPECT_TRUE(fs::exists(drive / c.created)) << c.name;
            // Removes the created target and leaves the link, so the next case starts from the
            // original tree.
            fs::remove(drive / c.created);
        }
        if (fd >= 0) ::close(fd);
    }
    // SECRET.TXT is the one entry made by the setup. A file that escaped in any of the cases would
    // raise the count.
    EXPECT_EQ(std::distance(fs::directory_iterator(top / "outside"), fs::directory_iterator{}), 1)
        << "nothing made outside the drive";
}

}  // namespace
}  // namespace kalventor::testing
