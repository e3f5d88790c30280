#include "platform/dos/image/served_image.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <signal.h>

#include "platform/dos/host_errors.h"
#include "platform/dos_error.h"

namespace kalventor::dos::image {

namespace {

using Clock = std::chrono::steady_clock;

// As long as a FAT tool may run: a helper that has not started or ended by
// then is taken for hung.
constexpr std::chrono::milliseconds helperTimeLimit{30'000};
// How long an earlier run's directory that is not empty may lack its owner's
// file before it counts as left behind (the file is made a moment after the
// directory, and removed a moment before it).
constexpr std::chrono::minutes unlockedDirectoryAge{1};
constexpr const char* servedPrefix = "served-";

const char* ownerName = "owner";
const char* socketName = "server.sock";
const char* serverPidName = "server.pid";
const char* mountPidName = "mount.pid";
const char* mountPointName = "disk";
const char* rawFileName = "raw";

[[noreturn]] void failed(bool inUse, const std::string& reason) { throw ServingFailed(inUse, reason); }

// This user's directory for served images: $XDG_RUNTIME_DIR/kalventor, or
// /tmp/kalventor-UID; made 0700 when missing and `make`, refused unless it is a real
// directory of this user's that nobody else may enter.
std::filesystem::path baseDirectory(bool make) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::filesystem::path base = runtime != nullptr && runtime[0] == '/'
                                           ? std::filesystem::path(runtime) / "kalventor"
                                           : std::filesystem::path("/tmp") / ("kalventor-" + std::to_string(::geteuid()));
    if (make && ::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) throwHostError(errno, HostOperation::openingDrive);
    struct stat status;
    if (::lstat(base.c_str(), &status) != 0) throwHostError(errno, HostOperation::openingDrive);
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() || (status.st_mode & 077) != 0)
        throw DosError(ErrorCode::pathNotFound);
    return base;
}

std::string firstLine(const std::string& text) {
    const auto end = text.find('\n');
    return text.substr(0, end);
}

// What a helper wrote, once it has ended (its pipe then holds all of it).
std::string outputOf(Child& child) {
    std::string text;
    if (!child.output) return text;
    ::fcntl(child.output.get(), F_SETFL, O_NONBLOCK);
    char buffer[1024];
    for (ssize_t got; (got = ::read(child.output.get(), buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

bool nonEmptyFile(const std::filesystem::path& file) {
    struct stat status;
    return ::stat(file.c_str(), &status) == 0 && status.st_size > 0;
}

// Waits for `child` to write its pid file, which it does once it serves.
// False when it ended first; throws when it takes past the limit.
bool awaitReady(Child& child, const std::filesystem::path& pidFile) {
    const auto deadline = Clock::now() + helperTimeLimit;
    for (;;) {
        if (nonEmptyFile(pidFile)) return true;
        child.reapIfEnded();
        if (!child.running()) return false;
        if (Clock::now() >= deadline) failed(false, "the image tools did not start in time");
        ::poll(nullptr, 0, 1);
    }
}

// Waits up to `limit` for the child to end, watching its pidfd so that the
// end is seen at once.
void awaitEnd(Child& child, std::chrono::milliseconds limit) noexcept {
    if (!child.running()) return;
    UniqueFd exited(static_cast<int>(::syscall(SYS_pidfd_open, child.pid(), 0)));
    if (!exited) {
        child.awaitEnd(limit);
        return;
    }
    pollfd ended{exited.get(), POLLIN, 0};
    while (::poll(&ended, 1, static_cast<int>(limit.count())) < 0 && errno == EINTR) {
    }
    child.reapIfEnded();
}

void endChild(Child& child) noexcept {
    if (!child.running()) return;
    ::kill(child.pid(), SIGTERM);
    awaitEnd(child, std::chrono::seconds(1));
    // Still running: the destructor's SIGTERM, then SIGKILL.
    child = Child();
}

// True when something is mounted on `point` (a FUSE mount whose helper has
// died cannot even be looked at: ENOTCONN).
bool isMounted(const std::filesystem::path& point) {
    struct stat inside, parent;
    if (::stat(point.c_str(), &inside) != 0) return errno == ENOTCONN || errno == EIO;
    if (::stat(point.parent_path().c_str(), &parent) != 0) return false;
    return inside.st_dev != parent.st_dev;
}

// Detaches the mount on `point`: directly where this process may, else
// through the setuid helper FUSE provides for users.
void unmount(const ServingTools& tools, const std::filesystem::path& point) noexcept {
    if (!isMounted(point)) return;
    if (::umount2(point.c_str(), MNT_DETACH) == 0) return;
    if (tools.unmount.empty()) return;
    Child helper;
    try {
        if (spawnChild(tools.unmount, {tools.unmount, "-u", "-z", point.string()}, {"PATH=" + tools.searchPath},
                       ChildInput::none, ChildOutput::discarded, helper) == 0)
            awaitEnd(helper, helperTimeLimit);
    } catch (...) {
    }
}

// Empty for a process that has ended (or is a zombie).
std::string commandLineOf(pid_t pid) {
    std::string line;
    const UniqueFd file(::open(("/proc/" + std::to_string(pid) + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) return line;
    char buffer[1024];
    for (ssize_t got; (got = ::read(file.get(), buffer, sizeof buffer)) > 0;) line.append(buffer, static_cast<std::size_t>(got));
    return line;
}

// Kills every process whose command line names `directory` (the helpers of
// a run that was killed, however far they had got), and waits for them to go.
void killHelpersOf(const std::filesystem::path& directory) {
    const auto helpers = [&] {
        std::vector<pid_t> found;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            const auto pid = static_cast<pid_t>(std::stol(name));
            if (pid != ::getpid() && commandLineOf(pid).find(directory.string()) != std::string::npos) found.push_back(pid);
        }
        return found;
    };
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    for (auto left = helpers(); !left.empty() && Clock::now() < deadline; left = helpers()) {
        for (const pid_t pid : left) ::kill(pid, SIGKILL);
        ::poll(nullptr, 0, 2);
    }
}

void removeDirectory(const std::filesystem::path& directory) noexcept {
    std::error_code ignored;
    for (const char* name : {socketName, serverPidName, mountPidName})
        std::filesystem::remove(directory / name, ignored);
    ::rmdir((directory / mountPointName).c_str());
    // The owner's file last: a directory without it is empty.
    std::filesystem::remove(directory / ownerName, ignored);
    ::rmdir(directory.c_str());
}

// The image's name as one value of the tools' option list, where a comma is
// written twice.
std::string optionValue(const std::string& text) {
    std::string escaped;
    for (const char ch : text) {
        escaped += ch;
        if (ch == ',') escaped += ',';
    }
    return escaped;
}

}  // namespace

ServedImage::ServedImage(const ServingTools& tools, const std::filesystem::path& image, const char* driver,
                         bool writable)
    : tools_(tools) {
    std::string pattern = (baseDirectory(true) / servedPrefix).string() + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throwHostError(errno, HostOperation::openingDrive);
    directory_ = pattern;
    rawFile_ = directory_ / mountPointName / rawFileName;
    try {
        owner_.reset(::open((directory_ / ownerName).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!owner_ || ::flock(owner_.get(), LOCK_EX) != 0) throwHostError(errno, HostOperation::openingDrive);
        if (::mkdir((directory_ / mountPointName).c_str(), 0700) != 0) throwHostError(errno, HostOperation::openingDrive);
        startServer(image, driver, writable);
        startMount(writable);
        mounted_ = true;
    } catch (...) {
        end();
        throw;
    }
}

ServedImage::~ServedImage() { end(); }

void ServedImage::startServer(const std::filesystem::path& image, const char* driver, bool writable) {
    std::string options = std::string("driver=") + driver + ",file.driver=file,file.filename=" +
                          optionValue(std::filesystem::absolute(image).string());
    if (!writable) options += ",read-only=on,force-share=on,file.locking=off";
    std::vector<std::string> arguments{tools_.deathSignal, "--pdeathsig", "TERM", tools_.server, "--cache=writethrough"};
    if (!writable) arguments.push_back("--read-only");
    arguments.insert(arguments.end(), {"--pid-file=" + (directory_ / serverPidName).string(),
                                       "--socket=" + (directory_ / socketName).string(), "--image-opts", options});
    if (spawnChild(tools_.deathSignal, arguments, {"PATH=" + tools_.searchPath, "LC_ALL=C"}, ChildInput::none,
                   ChildOutput::pipe, server_) != 0)
        failed(false, "qemu-nbd could not be started");
    if (awaitReady(server_, directory_ / serverPidName)) return;
    const std::string said = outputOf(server_);
    failed(said.find("lock") != std::string::npos, firstLine(said));
}

void ServedImage::startMount(bool writable) {
    std::vector<std::string> arguments{tools_.deathSignal, "--pdeathsig", "TERM", tools_.mount};
    if (!writable) arguments.push_back("-r");
    arguments.insert(arguments.end(), {"-P", (directory_ / mountPidName).string(), rawFile_.string(), "--unix",
                                       (directory_ / socketName).string()});
    if (spawnChild(tools_.deathSignal, arguments, {"PATH=" + tools_.searchPath, "LC_ALL=C"}, ChildInput::none,
                   ChildOutput::pipe, mount_) != 0)
        failed(false, "nbdfuse could not be started");
    if (!awaitReady(mount_, directory_ / mountPidName)) failed(false, firstLine(outputOf(mount_)));
}

void ServedImage::end() noexcept {
    // The mount first: its end closes the connection, and the server, with
    // nobody left to serve, flushes the image, closes it and ends.
    endChild(mount_);
    unmount(tools_, directory_ / mountPointName);
    if (mounted_) awaitEnd(server_, helperTimeLimit);
    endChild(server_);
    removeDirectory(directory_);
}

void removeStaleServedImages(const ServingTools& tools) noexcept {
    try {
        const std::filesystem::path base = baseDirectory(false);
        for (const auto& entry : std::filesystem::directory_iterator(base)) {
            const std::filesystem::path directory = entry.path();
            if (!directory.filename().string().starts_with(servedPrefix) || !entry.is_directory()) continue;
            UniqueFd owner(::open((directory / ownerName).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
            if (owner) {
                // Held: a run still going.
                if (::flock(owner.get(), LOCK_EX | LOCK_NB) != 0) continue;
            } else if (::rmdir(directory.c_str()) == 0 ||
                       std::filesystem::file_time_type::clock::now() - entry.last_write_time() < unlockedDirectoryAge) {
                // Empty: made or all but removed when its run was killed.
                continue;
            }
            killHelpersOf(directory);
            unmount(tools, directory / mountPointName);
            if (isMounted(directory / mountPointName)) continue;
            std::error_code ignored;
            std::filesystem::remove_all(directory, ignored);
        }
    } catch (...) {
        // Nothing to remove, or nothing this process may remove.
    }
}

}  // namespace kalventor::dos::image
