#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>

struct open_how;

namespace kalventor::dos {

class Child;
struct ChildStart;

// Every call the file services make on the host, one entry each, named as
// the call is: the real calls unless a test hands in a table with some
// replaced, so that any one of them can be made to fail. Each keeps the
// host's convention (-1 or nullptr with errno set), except startTool, which
// returns the errno as startChild does. The table is held by reference by
// whoever is given it and must outlive them.
struct HostCalls {
    std::function<int(const char* path, int flags, mode_t mode)> open;
    std::function<int(int directory, const char* path, int flags, mode_t mode)> openat;
    std::function<long(int directory, const char* path, open_how* how, std::size_t size)> openat2;
    std::function<ssize_t(int fd, void* buffer, std::size_t size)> read;
    std::function<ssize_t(int fd, void* buffer, std::size_t size, off_t offset)> pread;
    std::function<ssize_t(int fd, const void* buffer, std::size_t size)> write;
    std::function<ssize_t(int fd, const void* buffer, std::size_t size, off_t offset)> pwrite;
    std::function<int(int fd, off_t length)> ftruncate;
    std::function<int(int fd)> fsync;
    std::function<int(int fd, struct stat* status)> fstat;
    std::function<int(int directory, const char* path, struct stat* status, int flags)> fstatat;
    std::function<int(int fd, mode_t mode)> fchmod;
    std::function<int(int fd, uid_t owner, gid_t group)> fchown;
    std::function<int(int fd, const struct timespec times[2])> futimens;
    // The extended attributes, POSIX ACLs among them.
    std::function<ssize_t(int fd, char* names, std::size_t size)> flistxattr;
    std::function<ssize_t(int fd, const char* name, void* value, std::size_t size)> fgetxattr;
    std::function<int(int fd, const char* name, const void* value, std::size_t size, int flags)> fsetxattr;
    std::function<int(int fd, const char* name)> fremovexattr;
    // The inode flags: FS_IOC_GETFLAGS and FS_IOC_SETFLAGS.
    std::function<int(int fd, unsigned long request, int* flags)> ioctl;
    std::function<int(int fromDirectory, const char* from, int toDirectory, const char* to, int flags)> linkat;
    std::function<int(int fromDirectory, const char* from, int toDirectory, const char* to)> renameat;
    std::function<int(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned flags)> renameat2;
    std::function<ssize_t(int in, off_t* inOffset, int out, off_t* outOffset, std::size_t size, unsigned flags)>
        copy_file_range;
    std::function<int(int directory, const char* path, int flags)> unlinkat;
    std::function<int(int directory, const char* path, mode_t mode)> mkdirat;
    std::function<int(const char* path)> unlink;
    std::function<ssize_t(const char* path, char* buffer, std::size_t size)> readlink;
    std::function<ssize_t(int directory, const char* path, char* buffer, std::size_t size)> readlinkat;
    // F_GETFL, F_SETFL and F_DUPFD_CLOEXEC.
    std::function<int(int fd, int command, long argument)> fcntl;
    // F_OFD_SETLK.
    std::function<int(int fd, struct flock* lock)> lock;
    // flock(2): whole-file locks, which fcntl's locks do not see.
    std::function<int(int fd, int operation)> flock;
    std::function<int(int fd)> dup;
    std::function<off_t(int fd, off_t offset, int whence)> lseek;
    std::function<int(const char* name, unsigned flags)> memfd_create;
    std::function<DIR*(int fd)> fdopendir;
    std::function<dirent*(DIR* directory)> readdir;
    // One of the FAT tools started: 0, or the errno why it could not be.
    std::function<int(const ChildStart& start, Child& child)> startTool;
};

// The real calls.
HostCalls realHostCallTable();
// One table of the real calls, for everything not handed another.
const HostCalls& realHostCalls();

}  // namespace kalventor::dos
