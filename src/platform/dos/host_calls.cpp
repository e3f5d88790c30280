/*
 * Fills a table of host calls with thin lambdas that pass their arguments straight to the system,
 * and keeps one shared table for general use. No entry retries or translates a failure, so errno
 * is still the call's own when the caller looks, and handling EINTR or short reads and writes is
 * left to callers.
 */
#include "platform/dos/host_calls.h"

#include <linux/openat2.h>
#include <sys/ioctl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/dos/child_process.h"

namespace kalventor::dos {

// Returned by value, so a caller can replace entries in its own table without touching the shared
// one. An entry added to HostCalls must be filled here too: calling an empty std::function throws
// std::bad_function_call.
HostCalls realHostCallTable() {
    HostCalls calls;
    calls.open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); };
    calls.openat = [](int directory, const char* path, int flags, mode_t mode) {
        return ::openat(directory, path, flags, mode);
    };
    // Goes through syscall(), which needs no library wrapper and still gives -1 with errno set. A
    // kernel without this call answers ENOSYS.
    calls.openat2 = [](int directory, const char* path, open_how* how, std::size_t size) {
        return ::syscall(SYS_openat2, directory, path, how, size);
    };
    calls.read = [](int fd, void* buffer, std::size_t size) { return ::read(fd, buffer, size); };
    calls.pread = [](int fd, void* buffer, std::size_t size, off_t offset) { return ::pread(fd, buffer, size, offset); };
    calls.write = [](int fd, const void* buffer, std::size_t size) { return ::write(fd, buffer, size); };
    calls.pwrite = [](int fd, const void* buffer, std::size_t size, off_t offset) {
        return ::pwrite(fd, buffer, size, offset);
    };
    calls.ftruncate = [](int fd, off_t length) { return ::ftruncate(fd, length); };
    calls.fsync = [](int fd) { return ::fsync(fd); };
    calls.fstat = [](int fd, struct stat* status) { return ::fstat(fd, status); };
    calls.fstatat = [](int directory, const char* path, struct stat* status, int flags) {
        return ::fstatat(directory, path, status, flags);
    };
    calls.fchmod = [](int fd, mode_t mode) { return ::fchmod(fd, mode); };
    calls.fchown = [](int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); };
    calls.futimens = [](int fd, const struct timespec times[2]) { return ::futimens(fd, times); };
    // With a size of 0 this and fgetxattr return the length needed instead of copying. The value
    // can grow before the second call, which then fails with ERANGE.
    calls.flistxattr = [](int fd, char* names, std::size_t size) { return ::flistxattr(fd, names, size); };
    calls.fgetxattr = [](int fd, const char* name, void* value, std::size_t size) {
        return ::fgetxattr(fd, name, value, size);
    };
    calls.fsetxattr = [](int fd, const char* name, const void* value, std::size_t size, int flags) {
        return ::fsetxattr(fd, name, value, size, flags);
    };
    calls.fremovexattr = [](int fd, const char* name) { return ::fremovexattr(fd, name); };
    calls.ioctl = [](int fd, unsigned long request, int* flags) { return ::ioctl(fd, request, flags); };
    calls.linkat = [](int fromDirectory, const char* from, int toDirectory, const char* to, int flags) {
        return ::linkat(fromDirectory, from, toDirectory, to, flags);
    };
    calls.renameat = [](int fromDirectory, const char* from, int toDirectory, const char* to) {
        return ::renameat(fromDirectory, from, toDirectory, to);
    };
    calls.renameat2 = [](int fromDirectory, const char* from, int toDirectory, const char* to, unsigned flags) {
        return ::renameat2(fromDirectory, from, toDirectory, to, flags);
    };
    // May copy fewer bytes than asked. A null offset pointer uses and advances the descriptor's
    // own position; otherwise the pointed-to offset is advanced.
    calls.copy_file_range = [](int in, off_t* inOffset, int out, off_t* outOffset, std::size_t size, unsigned flags) {
        return ::copy_file_range(in, inOffset, out, outOffset, size, flags);
    };
    calls.unlinkat = [](int directory, const char* path, int flags) { return ::unlinkat(directory, path, flags); };
    calls.mkdirat = [](int directory, const char* path, mode_t mode) { return ::mkdirat(directory, path, mode); };
    calls.unlink = [](const char* path) { return ::unlink(path); };
    // The result is the length; no terminating NUL is written, and a target longer than the buffer
    // is cut without an error.
    calls.readlink = [](const char* path, char* buffer, std::size_t size) { return ::readlink(path, buffer, size); };
    calls.readlinkat = [](int directory, const char* path, char* buffer, std::size_t size) {
        return ::readlinkat(directory, path, buffer, size);
    };
    calls.fcntl = [](int fd, int command, long argument) { return ::fcntl(fd, command, argument); };
    // This lock belongs to the open file description, so closing another descriptor opened
    // separately on the file does not drop it. A conflict fails at once instead of waiting, and
    // l_pid must be 0.
    calls.lock = [](int fd, struct flock* lock) { return ::fcntl(fd, F_OFD_SETLK, lock); };
    calls.flock = [](int fd, int operation) { return ::flock(fd, operation); };
    calls.dup = [](int fd) { return ::dup(fd); };
    calls.lseek = [](int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); };
    calls.memfd_create = [](const char* name, unsigned flags) { return ::memfd_create(name, flags); };
    // On success the stream owns the descriptor, which closedir() then closes; the caller must not
    // close it separately.
    calls.fdopendir = [](int fd) { return ::fdopendir(fd); };
    // Gives nullptr both at the end and on failure; only setting errno to 0 beforehand tells the
    // two apart.
    calls.readdir = [](DIR* directory) { return ::readdir(directory); };
    calls.startTool = [](const ChildStart& start, Child& child) { return startChild(start, child); };
    return calls;
}

const HostCalls& realHostCalls() {
    // Built on the first call, once even with several threads, and kept until the program ends, so
    // the reference can serve as a default argument.
    static const HostCalls calls = realHostCallTable();
    return calls;
}

}  // namespace kalventor::dos
