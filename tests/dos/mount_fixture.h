#pragma once

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dos_fixture.h"

namespace kalventor::testing {

// Real failures as root meets them, in a mount namespace of this test's own:
// whatever happens to the test, its mounts end with its process.
struct MountFixture : DosFixture {
    std::vector<std::filesystem::path> mounts;

    void SetUp() override {
        ASSERT_EQ(::unshare(CLONE_NEWNS), 0) << "these tests need root: " << std::strerror(errno);
        ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
    }
    void TearDown() override {
        for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
    }
    void mountTmpfs(const std::filesystem::path& at, const char* options) {
        std::filesystem::create_directories(at);
        ASSERT_EQ(::mount("tmpfs", at.c_str(), "tmpfs", 0, options), 0) << std::strerror(errno);
        mounts.push_back(at);
    }
    void bindReadOnly(const std::filesystem::path& from, const std::filesystem::path& at) {
        std::filesystem::create_directories(at);
        ASSERT_EQ(::mount(from.c_str(), at.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
        mounts.push_back(at);
        ASSERT_EQ(::mount(nullptr, at.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr), 0)
            << std::strerror(errno);
    }
};

// chattr +FLAG / -FLAG, by the ioctl chattr uses.
inline void setInodeFlag(const std::filesystem::path& path, int flag, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    int flags = 0;
    ASSERT_EQ(::ioctl(fd, FS_IOC_GETFLAGS, &flags), 0) << std::strerror(errno);
    flags = on ? (flags | flag) : (flags & ~flag);
    ASSERT_EQ(::ioctl(fd, FS_IOC_SETFLAGS, &flags), 0) << "chattr: " << std::strerror(errno);
    ::close(fd);
}

inline int inodeFlagsOf(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    int flags = -1;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) flags = -1;
    if (fd >= 0) ::close(fd);
    return flags;
}

// A user of the machine as a test plays one: ids need no entry in
// /etc/passwd, since a child of root can take any.
struct HostUser {
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups;  // supplementary
};

inline const HostUser rootUser{0, 0, {}};

enum class Proc { shown, hidden };

// Runs `body` in a child process that has become `user` with `umask`, and
// returns what the body returned; "child failed: ..." when it could not run.
// With Proc::hidden the child first takes a mount namespace of its own and
// detaches /proc there, as in a chroot or container without it. The child
// ends with _exit, so nothing of the test process runs twice (nor the leak
// checker, which needs /proc).
inline std::string inChild(const HostUser& user, mode_t umask, const std::function<std::string()>& body,
                           Proc proc = Proc::shown) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return "child failed: pipe";
    const pid_t child = ::fork();
    if (child < 0) return "child failed: fork";
    if (child == 0) {
        ::close(pipeFds[0]);
        std::string result;
        if (proc == Proc::hidden &&
            (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
             ::umount2("/proc", MNT_DETACH) != 0 || ::access("/proc/self/fd", F_OK) == 0)) {
            result = "child failed: cannot hide /proc";
        } else if (::setgroups(user.groups.size(), user.groups.data()) != 0 || ::setresgid(user.gid, user.gid, user.gid) != 0 ||
            ::setresuid(user.uid, user.uid, user.uid) != 0) {
            result = "child failed: cannot become the user";
        } else {
            ::umask(umask);
            try {
                result = body();
            } catch (const std::exception& error) {
                result = std::string("child failed: ") + error.what();
            }
        }
        const char* data = result.data();
        std::size_t left = result.size();
        while (left > 0) {
            const ssize_t put = ::write(pipeFds[1], data, left);
            if (put <= 0) break;
            data += put;
            left -= static_cast<std::size_t>(put);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string result;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) result.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status)) return "child failed: killed by signal " + std::to_string(WTERMSIG(status)) + " after " + result;
    return result;
}

}  // namespace kalventor::testing
