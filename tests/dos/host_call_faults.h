/*
 * Lets a test count the host calls made by the code under test and make a chosen one fail. The
 * constructor takes the real table and puts a wrapper around the entries it lists; the code under
 * test is then given `calls`. A wrapper counts first, then asks `before`, and only then goes on to
 * the real function, so the count already includes the call being judged. failAt and passAll both
 * restart the counts.
 */
#pragma once

#include <cerrno>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/dos/host_calls.h"

namespace kalventor::testing {

// The real host calls, each of which asks `before` first: a non-zero answer
// makes that call fail with it as the errno, without reaching the host.
// Every call is counted by its name in the table.
class HostCallFaults {
public:
    // An entry that is not wrapped here goes straight to the host, uncounted and beyond the reach
    // of failAt. Wrapping one twice would count each of its calls twice.
    HostCallFaults() : calls(dos::realHostCallTable()) {
        wrap(&dos::HostCalls::open, "open");
        wrap(&dos::HostCalls::openat, "openat");
        wrap(&dos::HostCalls::openat2, "openat2");
        wrap(&dos::HostCalls::read, "read");
        wrap(&dos::HostCalls::pread, "pread");
        wrap(&dos::HostCalls::write, "write");
        wrap(&dos::HostCalls::pwrite, "pwrite");
        wrap(&dos::HostCalls::ftruncate, "ftruncate");
        wrap(&dos::HostCalls::fsync, "fsync");
        wrap(&dos::HostCalls::fstat, "fstat");
        wrap(&dos::HostCalls::fstatat, "fstatat");
        wrap(&dos::HostCalls::fchmod, "fchmod");
        wrap(&dos::HostCalls::fchown, "fchown");
        wrap(&dos::HostCalls::futimens, "futimens");
        wrap(&dos::HostCalls::flistxattr, "flistxattr");
        wrap(&dos::HostCalls::fgetxattr, "fgetxattr");
        wrap(&dos::HostCalls::fsetxattr, "fsetxattr");
        wrap(&dos::HostCalls::fremovexattr, "fremovexattr");
        wrap(&dos::HostCalls::ioctl, "ioctl");
        wrap(&dos::HostCalls::linkat, "linkat");
        wrap(&dos::HostCalls::renameat, "renameat");
        wrap(&dos::HostCalls::renameat2, "renameat2");
        wrap(&dos::HostCalls::copy_file_range, "copy_file_range");
        wrap(&dos::HostCalls::unlinkat, "unlinkat");
        wrap(&dos::HostCalls::mkdirat, "mkdirat");
        wrap(&dos::HostCalls::unlink, "unlink");
        wrap(&dos::HostCalls::readlink, "readlink");
        wrap(&dos::HostCalls::readlinkat, "readlinkat");
        wrap(&dos::HostCalls::fcntl, "fcntl");
        wrap(&dos::HostCalls::lock, "lock");
        wrap(&dos::HostCalls::flock, "flock");
        wrap(&dos::HostCalls::dup, "dup");
        wrap(&dos::HostCalls::lseek, "lseek");
        wrap(&dos::HostCalls::memfd_create, "memfd_create");
        wrap(&dos::HostCalls::fdopendir, "fdopendir");
        wrap(&dos::HostCalls::readdir, "readdir");
        wrap(&dos::HostCalls::startTool, "startTool");
    }
    // The wrappers hold `this`, so those in a copy would still count and fail through the first
    // object. For the same reason this object must outlive every use of `calls`.
    HostCallFaults(const HostCallFaults&) = delete;
    HostCallFaults& operator=(const HostCallFaults&) = delete;

    // The `nth` call of `name` from now on fails with `error`; nothing else.
    void failAt(std::string name, int nth, int error) {
        counts.clear();
        // With nth 2, the first call sees count 1 and passes, the second sees 2 and fails, and the
        // third sees 3 and passes again.
        before = [this, name = std::move(name), nth, error](std::string_view call) {
            return call == name && counts[name] == nth ? error : 0;
        };
    }
    // Every call counted from now on, none failing.
    void passAll() {
        counts.clear();
        before = {};
    }
    // Looks up without operator[], which would add a zero entry for a call that was never made.
    int count(const std::string& name) const {
        const auto found = counts.find(name);
        return found == counts.end() ? 0 : found->second;
    }

    std::function<int(std::string_view call)> before;
    std::map<std::string, int, std::less<>> counts;
    std::vector<std::string> names;  // every entry of the table
    dos::HostCalls calls;

private:
    template <typename R, typename... A>
    void wrap(std::function<R(A...)> dos::HostCalls::*entry, const char* name) {
        names.emplace_back(name);
        // `real` copies the entry before the assignment replaces it; a reference would make the
        // wrapper call itself. `name` is kept as a bare pointer, so it must outlive the wrapper,
        // as a string literal does.
        calls.*entry = [this, real = calls.*entry, name](A... arguments) -> R {
            ++counts[name];
            if (before)
                if (const int error = before(name)) {
                    // The failure takes the form the caller expects: a null pointer, the error
                    // number itself from startTool, or -1 with errno set.
                    errno = error;
                    if constexpr (std::is_pointer_v<R>)
                        return nullptr;
                    else if (std::string_view(name) == "startTool")
                        return error;
                    else
                        return R(-1);
                }
            return real(arguments...);
        };
    }
};

}  // namespace kalventor::testing
