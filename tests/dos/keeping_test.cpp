#include <linux/fs.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "host_call_faults.h"
#include "mount_fixture.h"
#include "owned.h"
#include "platform/dos/copy_command.h"

namespace kalventor::testing {
namespace {

constexpr gid_t staff = 3000;
const HostUser alice{2001, 2001, {staff}};
const HostUser bob{2002, 2002, {staff}};
const HostUser carol{2003, 2003, {}};
constexpr uid_t dave = 2004;  // named in ACLs only

// What a user may put on a file besides its text.
enum Extras : unsigned { none = 0, note = 1, acl = 2, noatime = 4, all = note | acl | noatime };

constexpr const char* noteName = "user.note";
constexpr const char* noteValue = "kept";
constexpr const char* aclName = "system.posix_acl_access";

// An access ACL as the kernel stores it: the mode's three classes, plus
// dave allowed to read (through a mask equal to the group bits, so the
// mode stays as it was).
std::string aclFor(mode_t mode) {
    struct Entry {
        std::uint16_t tag, perm;
        std::uint32_t id;
    };
    const std::uint16_t group = (mode >> 3) & 7;
    const Entry entries[] = {{0x01, static_cast<std::uint16_t>((mode >> 6) & 7), 0xFFFFFFFF},
                             {0x02, 4, dave},
                             {0x04, group, 0xFFFFFFFF},
                             {0x10, group, 0xFFFFFFFF},
                             {0x20, static_cast<std::uint16_t>(mode & 7), 0xFFFFFFFF}};
    const std::uint32_t version = 2;
    std::string bytes(reinterpret_cast<const char*>(&version), sizeof version);
    bytes.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return bytes;
}

std::string attributeOf(const std::filesystem::path& path, const char* name) {
    char value[256];
    const ssize_t got = ::getxattr(path.c_str(), name, value, sizeof value);
    return got < 0 ? "<none>" : std::string(value, static_cast<std::size_t>(got));
}

std::string octal(unsigned mode) {
    char text[16];
    std::snprintf(text, sizeof text, "0%o", mode);
    return text;
}

// The drive: a tmpfs of the test's own, which has user attributes, ACLs and
// inode flags, open to every user.
struct KeepingFixture : MountFixture {
    std::filesystem::path disk;
    void SetUp() override {
        MountFixture::SetUp();
        ::chmod(drive.path().c_str(), 0755);
        disk = drive / "disk";
        mountTmpfs(disk, "size=4m,mode=0777");
    }
    // Each user's private state directory is made by the program under one
    // that all may write (sticky, as /tmp).
    std::filesystem::path states() const { return drive / "states"; }
    DosSettings diskSettings(uid_t user = 0) const {
        DosSettings s = settings();
        s.drives['C'] = disk;
        s.stateDirectory = states() / std::to_string(user) / "kalventor";
        return s;
    }
    void makeStates() const {
        std::filesystem::create_directories(states());
        ::chmod(states().c_str(), 01777);
    }
    // The private copies of old texts left in every user's state directory.
    std::set<std::string> oldTextCopies() const {
        std::set<std::string> found;
        if (!std::filesystem::exists(states())) return found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(states()))
            if (entry.is_regular_file()) found.insert(entry.path().filename().string());
        return found;
    }
    void clearDisk() {
        for (const auto& entry : std::filesystem::directory_iterator(disk)) {
            if (entry.is_regular_file()) setInodeFlag(entry.path(), FS_IMMUTABLE_FL, false);
            std::filesystem::remove_all(entry.path());
        }
    }
    void makeFile(const std::string& name, const std::string& text, Owned owned, unsigned extras = none) {
        writeFile(disk / name, text);
        ASSERT_EQ(::chown((disk / name).c_str(), owned.uid, owned.gid), 0);
        ASSERT_EQ(::chmod((disk / name).c_str(), owned.mode), 0);
        if (extras & note) {
            ASSERT_EQ(::setxattr((disk / name).c_str(), noteName, noteValue, 4, 0), 0) << std::strerror(errno);
        }
        if (extras & acl) {
            const std::string bytes = aclFor(owned.mode);
            ASSERT_EQ(::setxattr((disk / name).c_str(), aclName, bytes.data(), bytes.size(), 0), 0) << std::strerror(errno);
        }
        if (extras & noatime) setInodeFlag(disk / name, FS_NOATIME_FL, true);
    }
    unsigned extrasOf(const std::string& name) const {
        unsigned found = none;
        if (attributeOf(disk / name, noteName) == noteValue) found |= note;
        if (attributeOf(disk / name, aclName) == aclFor(ownedOf(disk / name).mode & 0777)) found |= acl;
        const int flags = inodeFlagsOf(disk / name);
        if (flags >= 0 && (flags & FS_NOATIME_FL)) found |= noatime;
        return found;
    }

    // A save of "NEW" by `user`: the code it ends with, as text.
    std::string saveAs(const HostUser& user, mode_t umask, const std::string& name, Proc proc = Proc::shown,
                       std::function<int(std::string_view call)> before = {}) {
        makeStates();
        const DosSettings s = diskSettings(user.uid);
        return inChild(user, umask, [&] {
            HostCallFaults faults;
            faults.before = before;
            FileServices files(s, output, faults.calls);
            return std::to_string(codeOf([&] {
                files.openForWriting(name);
                files.writeLine("NEW");
                files.close();
            }));
        }, proc);
    }
    // COPY by `user` in the built-in interpreter: what it says.
    std::string copyAs(const HostUser& user, mode_t umask, const std::string& line, Proc proc = Proc::shown) {
        makeStates();
        const DosSettings s = diskSettings(user.uid);
        return inChild(user, umask, [&] {
            std::string said;
            dos::interpretCommandLine(line, s, said);
            return said;
        }, proc);
    }
};

const std::string copiedOne = "        1 file(s) copied\r\n";

struct KeepingRow {
    const char* what;
    Owned before;
    unsigned extras;
    HostUser saver;
    Owned afterSave;    // a save keeps the file whole, whoever makes it
    Owned afterCopy;    // a COPY onto another user's file makes it the copier's
    unsigned extrasAfterCopy;
};

// Who owns the file and who saves it, or copies a 0644 file of theirs onto
// it, to what the file is afterwards.
const std::vector<KeepingRow> keepingRows = {
    {"root saves alice's private file", {alice.uid, alice.gid, 0600}, none, rootUser, {alice.uid, alice.gid, 0600},
     {0, 0, 0644}, none},
    {"root saves alice's group file with every extra", {alice.uid, staff, 0640}, all, rootUser, {alice.uid, staff, 0640},
     {0, 0, 0644}, none},
    {"root keeps a set-user bit", {alice.uid, staff, 04755}, none, rootUser, {alice.uid, staff, 04755}, {0, 0, 0644}, none},
    {"bob saves his own file with every extra", {bob.uid, staff, 0640}, all, bob, {bob.uid, staff, 0640},
     {bob.uid, staff, 0640}, all},
    // Only a privileged process gives a file away: the file is written in place.
    {"bob of staff saves alice's group file", {alice.uid, staff, 0660}, all, bob, {alice.uid, staff, 0660},
     {bob.uid, bob.gid, 0644}, none},
    // Written in place by another user: the kernel drops the set-group bit.
    {"bob's save of a set-group file loses the bit", {alice.uid, staff, 02770}, none, bob, {alice.uid, staff, 0770},
     {bob.uid, bob.gid, 0644}, none},
    // Not even the group could be kept: in place too.
    {"carol outside staff saves alice's open file", {alice.uid, staff, 0666}, all, carol, {alice.uid, staff, 0666},
     {carol.uid, carol.gid, 0644}, none},
};

void checkKeepingRows(KeepingFixture& f, Proc proc) {
    for (const auto& row : keepingRows) {
        for (const bool byCopy : {false, true}) {
            SCOPED_TRACE(std::string(row.what) + (byCopy ? ", by COPY" : ", by a save") +
                         (proc == Proc::hidden ? ", /proc hidden" : ""));
            f.clearDisk();
            f.makeFile("TARGET.TXT", "OLD\r\n", row.before, row.extras);
            f.makeFile("SRC.TXT", "NEW\r\n", {row.saver.uid, row.saver.gid, 0644});
            if (byCopy) {
                EXPECT_EQ(f.copyAs(row.saver, 022, "COPY SRC.TXT TARGET.TXT", proc), copiedOne);
            } else {
                EXPECT_EQ(f.saveAs(row.saver, 022, "TARGET.TXT", proc), "0");
            }
            EXPECT_EQ(readFile(f.disk / "TARGET.TXT"), "NEW\r\n");
            EXPECT_EQ(ownedOf(f.disk / "TARGET.TXT"), byCopy ? row.afterCopy : row.afterSave);
            EXPECT_EQ(f.extrasOf("TARGET.TXT"), byCopy ? row.extrasAfterCopy : row.extras);
            EXPECT_EQ(entriesOf(f.disk), (std::set<std::string>{"SRC.TXT", "TARGET.TXT"})) << "no temporary left";
            EXPECT_EQ(f.oldTextCopies(), std::set<std::string>{}) << "no copy of the old text left";
        }
    }
}

TEST_F(KeepingFixture, AReplacedFileKeepsOwnerGroupModeAndExtras) { checkKeepingRows(*this, Proc::shown); }

TEST_F(KeepingFixture, WithoutProcAReplacedFileKeepsThemToo) { checkKeepingRows(*this, Proc::hidden); }

// A new file: a save's is 0666 less the umask, a copy's its source's mode
// less the umask; either belongs to whoever made it.
TEST_F(KeepingFixture, ANewFileHasTheModeItsMakerAskedFor) {
    struct Row {
        mode_t umask;
        mode_t source;
        mode_t saved;
        mode_t copied;
    };
    const std::vector<Row> rows = {
        {022, 0644, 0644, 0644}, {022, 0600, 0644, 0600}, {077, 0644, 0600, 0600},
        {027, 0666, 0640, 0640}, {000, 0640, 0666, 0640}, {022, 04755, 0644, 0755},
    };
    for (const Proc proc : {Proc::shown, Proc::hidden}) {
        for (const auto& row : rows) {
            SCOPED_TRACE("umask " + octal(row.umask) + ", source mode " + octal(row.source) +
                         (proc == Proc::hidden ? ", /proc hidden" : ""));
            clearDisk();
            makeFile("SRC.TXT", "NEW\r\n", {bob.uid, bob.gid, row.source});
            EXPECT_EQ(saveAs(bob, row.umask, "SAVED.TXT", proc), "0");
            EXPECT_EQ(copyAs(bob, row.umask, "COPY SRC.TXT COPIED.TXT", proc), copiedOne);
            EXPECT_EQ(readFile(disk / "SAVED.TXT"), "NEW\r\n");
            EXPECT_EQ(readFile(disk / "COPIED.TXT"), "NEW\r\n");
            EXPECT_EQ(ownedOf(disk / "SAVED.TXT"), (Owned{bob.uid, bob.gid, row.saved}));
            EXPECT_EQ(ownedOf(disk / "COPIED.TXT"), (Owned{bob.uid, bob.gid, row.copied}));
            EXPECT_EQ(entriesOf(disk), (std::set<std::string>{"COPIED.TXT", "SAVED.TXT", "SRC.TXT"}));
        }
    }
}

// A directory's default ACL is for files made there, not for one replaced:
// a private file stays private.
TEST_F(KeepingFixture, ADefaultAclDoesNotOpenAReplacedFile) {
    makeFile("TARGET.TXT", "OLD\r\n", {0, 0, 0600});
    makeFile("SRC.TXT", "NEW\r\n", {0, 0, 0644});
    const std::string inherited = aclFor(0777);  // dave may read, through a mask rwx
    ASSERT_EQ(::setxattr(disk.c_str(), "system.posix_acl_default", inherited.data(), inherited.size(), 0), 0)
        << std::strerror(errno);
    EXPECT_EQ(saveAs(rootUser, 022, "TARGET.TXT"), "0");
    EXPECT_EQ(attributeOf(disk / "TARGET.TXT", aclName), "<none>");
    EXPECT_EQ(ownedOf(disk / "TARGET.TXT"), (Owned{0, 0, 0600}));
    EXPECT_EQ(copyAs(rootUser, 022, "COPY SRC.TXT TARGET.TXT"), copiedOne);
    EXPECT_EQ(attributeOf(disk / "TARGET.TXT", aclName), "<none>");
    EXPECT_EQ(ownedOf(disk / "TARGET.TXT"), (Owned{0, 0, 0600}));
    EXPECT_EQ(readFile(disk / "TARGET.TXT"), "NEW\r\n");
}

// A file with several names is written in place, so every name sees the
// new text; a COPY onto it keeps it too.
TEST_F(KeepingFixture, AFileWithOtherLinksIsWrittenInPlace) {
    for (const Proc proc : {Proc::shown, Proc::hidden}) {
        for (const bool byCopy : {false, true}) {
            SCOPED_TRACE(std::string(proc == Proc::hidden ? "/proc hidden" : "/proc shown") + (byCopy ? ", by COPY" : ""));
            clearDisk();
            makeFile("LINKED.TXT", "OLD\r\n", {0, 0, 0644}, note);
            ASSERT_EQ(::link((disk / "LINKED.TXT").c_str(), (disk / "OTHER.TXT").c_str()), 0);
            makeFile("SRC.TXT", "NEW\r\n", {0, 0, 0644});
            if (byCopy)
                EXPECT_EQ(copyAs(rootUser, 022, "COPY SRC.TXT LINKED.TXT", proc), copiedOne);
            else
                EXPECT_EQ(saveAs(rootUser, 022, "LINKED.TXT", proc), "0");
            EXPECT_EQ(readFile(disk / "LINKED.TXT"), "NEW\r\n");
            EXPECT_EQ(readFile(disk / "OTHER.TXT"), "NEW\r\n");
            struct stat status{};
            ASSERT_EQ(::stat((disk / "OTHER.TXT").c_str(), &status), 0);
            EXPECT_EQ(status.st_nlink, 2u);
            EXPECT_EQ(extrasOf("OTHER.TXT"), static_cast<unsigned>(note));
            EXPECT_EQ(entriesOf(disk), (std::set<std::string>{"LINKED.TXT", "OTHER.TXT", "SRC.TXT"}));
            EXPECT_EQ(oldTextCopies(), std::set<std::string>{});
        }
    }
}

// ---- The commit: the target checked again -------------------------------

// Someone changes the target after the open, before the new file takes its
// place: the save fails with 70 and leaves what is there.
TEST_F(KeepingFixture, AFileChangedBeforeTheCommitIsLeftAsItIs) {
    struct Race {
        const char* what;
        bool existing;
        std::function<void(const std::filesystem::path&)> meanwhile;
        std::string textAfter;
        std::set<std::string> entriesAfter;
    };
    const std::set<std::string> justTarget{"TARGET.TXT"};
    const std::vector<Race> races = {
        {"made read-only", true, [](const auto& file) { ::chmod(file.c_str(), 0444); }, "OLD\r\n", justTarget},
        {"made immutable", true, [](const auto& file) { setInodeFlag(file, FS_IMMUTABLE_FL, true); }, "OLD\r\n", justTarget},
        {"given to alice", true, [](const auto& file) { ::chown(file.c_str(), alice.uid, alice.gid); }, "OLD\r\n", justTarget},
        {"given a second name", true,
         [](const auto& file) { ::link(file.c_str(), (file.parent_path() / "SECOND.TXT").c_str()); }, "OLD\r\n",
         {"SECOND.TXT", "TARGET.TXT"}},
        {"replaced by another file", true,
         [](const auto& file) {
             writeFile(file.parent_path() / "OTHER", "OTHER\r\n");
             ::rename((file.parent_path() / "OTHER").c_str(), file.c_str());
         },
         "OTHER\r\n", justTarget},
        {"deleted", true, [](const auto& file) { ::unlink(file.c_str()); }, "<missing>", {}},
        {"made under the new name", false, [](const auto& file) { writeFile(file, "OTHER\r\n"); }, "OTHER\r\n", justTarget},
    };
    for (const Proc proc : {Proc::shown, Proc::hidden}) {
        for (const auto& race : races) {
            SCOPED_TRACE(std::string(race.what) + (proc == Proc::hidden ? ", /proc hidden" : ""));
            clearDisk();
            if (race.existing) makeFile("TARGET.TXT", "OLD\r\n", {0, 0, 0644});
            const auto target = disk / "TARGET.TXT";
            // Just before the new file, flushed, gets a name or takes the old
            // one's: at the first look at the names or link after the flush.
            bool flushed = false;
            bool done = false;
            auto faults = [&](std::string_view call) {
                if (call == "fsync") flushed = true;
                if (flushed && !done && (call == "fstatat" || call == "linkat" || call == "renameat2")) {
                    race.meanwhile(target);
                    done = true;
                }
                return 0;
            };
            EXPECT_EQ(saveAs(rootUser, 022, "TARGET.TXT", proc, faults), "70");
            EXPECT_EQ(readFile(target), race.textAfter);
            EXPECT_EQ(entriesOf(disk), race.entriesAfter) << "no temporary left";
        }
    }
}

// Where the host will not link the unnamed file, a named one takes over, and
// the result is the same file.
TEST_F(KeepingFixture, ARefusedLinkFallsBackToANamedTemporary) {
    makeFile("TARGET.TXT", "OLD\r\n", {alice.uid, staff, 0640}, all);
    auto refuseLinks = [](std::string_view call) { return call == "linkat" ? EPERM : 0; };
    EXPECT_EQ(saveAs(rootUser, 022, "TARGET.TXT", Proc::shown, refuseLinks), "0");
    EXPECT_EQ(saveAs(bob, 022, "NEW.TXT", Proc::shown, refuseLinks), "0");
    EXPECT_EQ(readFile(disk / "TARGET.TXT"), "NEW\r\n");
    EXPECT_EQ(ownedOf(disk / "TARGET.TXT"), (Owned{alice.uid, staff, 0640}));
    EXPECT_EQ(extrasOf("TARGET.TXT"), static_cast<unsigned>(all));
    EXPECT_EQ(readFile(disk / "NEW.TXT"), "NEW\r\n");
    EXPECT_EQ(ownedOf(disk / "NEW.TXT"), (Owned{bob.uid, bob.gid, 0644}));
    EXPECT_EQ(entriesOf(disk), (std::set<std::string>{"NEW.TXT", "TARGET.TXT"}));
}

// The named temporary is private from its first instant: a watcher told of
// its creation finds it 0600, and another user cannot open it, while the
// file it replaces is readable by all.
TEST_F(KeepingFixture, TheNamedTemporaryIsPrivateFromItsFirstInstant) {
    makeFile("TARGET.TXT", "OLD\r\n", {0, 0, 0644});
    const auto dir = disk;
    const std::string seen = inChild(rootUser, 022, [&] {
        const int watch = ::inotify_init1(IN_CLOEXEC);
        if (watch < 0 || ::inotify_add_watch(watch, dir.c_str(), IN_CREATE) < 0) return std::string("no inotify");
        std::atomic<int> createdMode{-1};
        std::string createdName;
        std::thread watcher([&] {
            alignas(struct inotify_event) char event[sizeof(struct inotify_event) + 256];
            struct pollfd ready{watch, POLLIN, 0};
            if (::poll(&ready, 1, 5000) != 1 || ::read(watch, event, sizeof event) <= 0) return;
            const auto* e = reinterpret_cast<const struct inotify_event*>(event);
            createdName = e->name;
            struct stat status{};
            createdMode = ::lstat((dir / createdName).c_str(), &status) == 0 ? static_cast<int>(status.st_mode & 07777) : -2;
        });
        std::string atFirstWrite;
        auto faults = [&](std::string_view call) {
            if (call != "write" || !atFirstWrite.empty()) return 0;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (createdMode == -1 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            struct stat status{};
            ::lstat((dir / createdName).c_str(), &status);
            const std::string other = inChild({65534, 65534, {}}, 0, [&] {
                const int fd = ::open((dir / createdName).c_str(), O_RDONLY);
                return std::string(fd >= 0 ? "opened it" : std::strerror(errno));
            });
            atFirstWrite = octal(status.st_mode & 07777) + ", another user: " + other;
            return 0;
        };
        HostCallFaults hostCalls;
        hostCalls.before = faults;
        FileServices files(diskSettings(), output, hostCalls.calls);
        const int code = codeOf([&] {
            files.openForWriting("TARGET.TXT");
            for (int i = 0; i < 100; ++i) files.writeLine(std::string(500, 'x'));
            files.close();
        });
        watcher.join();
        return "created " + octal(static_cast<unsigned>(createdMode.load())) + ", at the first write " + atFirstWrite + ", saved: " +
               std::to_string(code);
    }, Proc::hidden);
    EXPECT_EQ(seen, "created 0600, at the first write 0600, another user: Permission denied, saved: 0");
    EXPECT_EQ(ownedOf(disk / "TARGET.TXT"), (Owned{0, 0, 0644}));
    EXPECT_EQ(entriesOf(disk), std::set<std::string>{"TARGET.TXT"});
}

}  // namespace
}  // namespace kalventor::testing
