// Saves and COPYs by real users of the machine, alice and bob of the group
// staff (made by the test where missing), each run through setpriv as that
// user: who owns a file afterwards, who may read it, and that nothing is
// left behind. Root only: without root the users cannot be made or become.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host_files.h"
#include "owned.h"
#include "temp_dir.h"

namespace kalventor::testing {
namespace {

struct User {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
};

struct Ran {
    int status;          // the exit status; -1 when it did not exit
    std::string output;  // standard output and error
};

// Runs `argv` as `user` (nullptr: as root) with umask 022 and `environment`
// added, through setpriv; what it printed and how it ended.
Ran runAs(const User* user, std::vector<std::string> argv, const std::vector<std::string>& environment = {}) {
    std::vector<std::string> full;
    if (user) full = {"setpriv", "--reuid=" + user->name, "--regid=" + user->name, "--init-groups", "--"};
    full.push_back("env");
    full.insert(full.end(), environment.begin(), environment.end());
    full.insert(full.end(), argv.begin(), argv.end());
    int out[2];
    if (::pipe(out) != 0) return {-1, "no pipe"};
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(out[1], STDERR_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::umask(022);
        std::vector<char*> args;
        for (auto& word : full) args.push_back(word.data());
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        std::perror(args[0]);
        ::_exit(127);
    }
    ::close(out[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<std::size_t>(got));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

bool run(std::vector<std::string> argv) { return runAs(nullptr, std::move(argv)).status == 0; }

// The user or group, made where missing (another test may be making it at
// the same moment: then it is there on a later look).
std::optional<User> ensureUser(const std::string& name) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (const passwd* entry = ::getpwnam(name.c_str())) return User{name, entry->pw_uid, entry->pw_gid};
        run({"useradd", "--no-create-home", "--shell", "/usr/sbin/nologin", "--groups", "staff", name});
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
}

std::optional<gid_t> ensureGroup(const std::string& name) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (const group* entry = ::getgrnam(name.c_str())) return entry->gr_gid;
        run({"groupadd", name});
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
}

struct stat statusOf(const std::filesystem::path& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status;
}

std::set<std::string> entriesOf(const std::filesystem::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) names.insert(entry.path().filename().string());
    return names;
}

struct TwoUsers : ::testing::Test {
    TempDir base;
    User alice, bob;
    gid_t staff = 0;

    void SetUp() override {
        if (::geteuid() != 0) {
            std::cout << "SKIP: these tests make users and become them, which needs root\n";
            GTEST_SKIP();
        }
        const auto group = ensureGroup("staff");
        ASSERT_TRUE(group) << "no group staff";
        staff = *group;
        const auto a = ensureUser("alice");
        const auto b = ensureUser("bob");
        ASSERT_TRUE(a && b) << "cannot make the users";
        alice = *a;
        bob = *b;
        ASSERT_EQ(::chmod(base.path().c_str(), 0755), 0);
    }

    // A directory and a file in it, owned and open as given.
    std::filesystem::path directory(const std::string& name, uid_t owner, mode_t mode) const {
        const auto path = base / name;
        std::filesystem::create_directories(path);
        EXPECT_EQ(::chown(path.c_str(), owner, staff), 0);
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
        return path;
    }
    static void file(const std::filesystem::path& path, const std::string& text, uid_t owner, gid_t group, mode_t mode) {
        writeFile(path, text);
        EXPECT_EQ(::chown(path.c_str(), owner, group), 0);
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    }
    // The user's own state directory, where a write in place keeps the old text.
    std::filesystem::path stateOf(const User& user) const {
        const auto path = base / ("state-" + user.name);
        std::filesystem::create_directories(path);
        EXPECT_EQ(::chown(path.c_str(), user.uid, user.gid), 0);
        EXPECT_EQ(::chmod(path.c_str(), 0700), 0);
        return path;
    }
    // A save of "NEW" by `user` on drive C: = `drive`: what it printed.
    std::string saveAs(const User& user, const std::filesystem::path& drive, const std::string& name) const {
        return runAs(&user, {KALVENTOR_TEST_SAVE_PATH, name, "NEW"},
                     {"KALVENTOR_DRIVE_C=" + drive.string(), "XDG_STATE_HOME=" + stateOf(user).string()})
            .output;
    }
    // The same by root.
    std::string saveAsRoot(const std::filesystem::path& drive, const std::string& name) const {
        return runAs(nullptr, {KALVENTOR_TEST_SAVE_PATH, name, "NEW"},
                     {"KALVENTOR_DRIVE_C=" + drive.string(), "XDG_STATE_HOME=" + (base / "state-root").string()})
            .output;
    }
    // COPY by `user` (nullptr: root) in the built-in interpreter: what it said.
    static std::string copyAs(const User* user, const std::filesystem::path& drive, const std::string& line) {
        return runAs(user, {KALVENTOR_COMMAND_PATH, "/C", line}, {"KALVENTOR_DRIVE_C=" + drive.string()}).output;
    }
    bool mayRead(const User& user, const std::filesystem::path& path) const {
        return runAs(&user, {"cat", path.string()}).status == 0;
    }
};

// bob, of staff, saves files that are not his alone; the file stays whose
// it was, with its mode, and in place where it cannot be replaced so.
TEST_F(TwoUsers, ASaveByAnotherMemberOfTheGroupKeepsTheOwner) {
    struct Case {
        const char* what;
        bool alicesFile;       // else bob's own
        mode_t fileMode;
        bool directoryOpen;    // the directory all may write; else alice's, 0755
        bool secondName;
        const char* said;      // the code and notices
        bool sameFile;         // written in place
    };
    const std::vector<Case> cases = {
        {"alice's group file", true, 0660, true, false, "0\n", true},
        {"alice's group file where bob may not write the directory", true, 0660, false, false, "0\n", true},
        {"bob's own file with a second name", false, 0640, true, true, "0\n", true},
        {"bob's own file", false, 0640, true, false, "0\n", false},
        // Not his to write at all: refused, as before.
        {"alice's file the group may only read", true, 0640, true, false, "75\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(base / "drive");
        const auto drive = directory("drive", alice.uid, c.directoryOpen ? 0777 : 0755);
        const User& owner = c.alicesFile ? alice : bob;
        file(drive / "CONFIG.SYS", "OLD\r\n", owner.uid, staff, c.fileMode);
        if (c.secondName) std::filesystem::create_hard_link(drive / "CONFIG.SYS", drive / "CONFIG.LNK");
        const ino_t before = statusOf(drive / "CONFIG.SYS").st_ino;

        EXPECT_EQ(saveAs(bob, drive, "CONFIG.SYS"), c.said);
        const bool saved = std::string(c.said) == "0\n";
        EXPECT_EQ(readFile(drive / "CONFIG.SYS"), saved ? "NEW\r\n" : "OLD\r\n");
        if (c.secondName) {
            EXPECT_EQ(readFile(drive / "CONFIG.LNK"), "NEW\r\n");
        }
        EXPECT_EQ(ownedOf(drive / "CONFIG.SYS"), (Owned{owner.uid, staff, c.fileMode}));
        EXPECT_EQ(statusOf(drive / "CONFIG.SYS").st_ino == before, c.sameFile);
        std::set<std::string> names{"CONFIG.SYS"};
        if (c.secondName) names.insert("CONFIG.LNK");
        EXPECT_EQ(entriesOf(drive), names) << "no temporary left";
        EXPECT_TRUE(std::filesystem::is_empty(stateOf(bob) / "kalventor") || !std::filesystem::exists(stateOf(bob) / "kalventor"))
            << "no copy of the old text left";
    }
}

// A file named like a save's temporary that no process holds is taken for
// one a killed save left, but only a file of the saving user's own: another
// user's is that user's to settle, whoever may remove it from the directory.
TEST_F(TwoUsers, ASaveRemovesOnlyItsOwnUsersAbandonedTemporaries) {
    struct Case {
        const char* what;
        const User* saver;  // nullptr: root
        const User* temporaryOwner;
        mode_t directoryMode;
        bool removed;
    };
    const std::vector<Case> cases = {
        {"bob's, where alice may remove any file", &alice, &bob, 0777, false},
        {"bob's in a sticky directory, saved by root", nullptr, &bob, 01777, false},
        {"alice's own", &alice, &alice, 0777, true},
    };
    const std::string temporary = ".KALVENTOR-99999-1.TMP";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(base / "drive");
        const auto drive = directory("drive", 0, c.directoryMode);
        file(drive / temporary, "HIS TEXT\r\n", c.temporaryOwner->uid, c.temporaryOwner->gid, 0644);

        EXPECT_EQ(c.saver ? saveAs(*c.saver, drive, "CONFIG.SYS") : saveAsRoot(drive, "CONFIG.SYS"), "0\n");
        EXPECT_EQ(readFile(drive / "CONFIG.SYS"), "NEW\r\n");
        EXPECT_EQ(readFile(drive / temporary), c.removed ? "<missing>" : "HIS TEXT\r\n");
    }
}

// A link another user left in a shared directory (sticky, open to all) is
// not followed by a save: it would write the saver's text over a file of
// the saver's own that the link's owner chose. A link of the saver's own,
// or of the directory's owner, is followed as anywhere.
TEST_F(TwoUsers, ASaveFollowsNoLinkAnotherUserLeftInASharedDirectory) {
    struct Case {
        const char* what;
        const User* linkOwner;  // nullptr: root, the directory's owner
        const char* said;
    };
    const std::vector<Case> cases = {
        {"bob's link", &bob, "75\n"},
        {"alice's own link", &alice, "0\n"},
        {"the directory owner's link", nullptr, "0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(base / "shared");
        const auto shared = directory("shared", 0, 01777);
        const auto own = directory("shared/ALICE", alice.uid, 0755);
        file(own / "KEEP.TXT", "HERS\r\n", alice.uid, alice.gid, 0644);
        std::filesystem::create_symlink("ALICE/KEEP.TXT", shared / "NEW.TXT");
        const uid_t linkUid = c.linkOwner ? c.linkOwner->uid : 0;
        const gid_t linkGid = c.linkOwner ? c.linkOwner->gid : 0;
        ASSERT_EQ(::lchown((shared / "NEW.TXT").c_str(), linkUid, linkGid), 0);

        EXPECT_EQ(saveAs(alice, shared, "NEW.TXT"), c.said);
        EXPECT_EQ(readFile(own / "KEEP.TXT"), std::string(c.said) == "0\n" ? "NEW\r\n" : "HERS\r\n");
        EXPECT_TRUE(std::filesystem::is_symlink(shared / "NEW.TXT"));
    }
}

// A COPY onto an existing file hands its text to no one who cannot read the
// source: a target of another user's, or one more open than the source,
// becomes a new file of the copier's with the source's mode.
TEST_F(TwoUsers, ACopyHandsAPrivateFileToNoOtherUser) {
    const std::string copied = "        1 file(s) copied\r\n";
    struct Case {
        const char* what;
        const User* copier;  // nullptr: root
        const User* targetOwner;
        mode_t sourceMode;
        mode_t targetMode;
        const char* said;
        mode_t modeAfter;
    };
    const std::vector<Case> cases = {
        {"root's private file onto bob's open one", nullptr, &bob, 0600, 0666, copied.c_str(), 0600},
        // The shared directory is sticky: alice may not replace bob's file, nor write her text into it.
        {"alice's private file onto bob's open one", &alice, &bob, 0600, 0666,
         "Access denied - CONFIG.OLD\r\n        0 file(s) copied\r\n", 0666},
        {"bob's private file onto his own open one", &bob, &bob, 0600, 0644, copied.c_str(), 0600},
        {"bob's open file onto his own", &bob, &bob, 0644, 0644, copied.c_str(), 0644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(base / "shared");
        const auto shared = directory("shared", 0, 01777);
        const uid_t sourceOwner = c.copier ? c.copier->uid : 0;
        file(shared / "CONFIG.SYS", "SECRET\r\n", sourceOwner, c.copier ? c.copier->gid : 0, c.sourceMode);
        file(shared / "CONFIG.OLD", "BOB\r\n", c.targetOwner->uid, c.targetOwner->gid, c.targetMode);

        EXPECT_EQ(copyAs(c.copier, shared, "COPY CONFIG.SYS CONFIG.OLD"), c.said);
        const bool done = std::string(c.said) == copied;
        EXPECT_EQ(readFile(shared / "CONFIG.OLD"), done ? "SECRET\r\n" : "BOB\r\n");
        EXPECT_EQ(ownedOf(shared / "CONFIG.OLD").mode, c.modeAfter);
        EXPECT_EQ(ownedOf(shared / "CONFIG.OLD").uid, done ? sourceOwner : c.targetOwner->uid);
        if (done) {
            // Whoever could not read the source cannot read the copy.
            for (const User* other : {&alice, &bob}) {
                if (other->uid != sourceOwner && !mayRead(*other, shared / "CONFIG.SYS")) {
                    EXPECT_FALSE(mayRead(*other, shared / "CONFIG.OLD")) << other->name;
                }
            }
        }
        EXPECT_EQ(entriesOf(shared), (std::set<std::string>{"CONFIG.OLD", "CONFIG.SYS"}));
    }
}

}  // namespace
}  // namespace kalventor::testing
