#include "platform/dos/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/dos/child_process.h"
#include "platform/dos/cp437_names.h"
#include "platform/dos/host_errors.h"
#include "platform/dos_error.h"
#include "platform/write_all.h"

namespace kalventor::dos {

namespace {

constexpr std::size_t lineWidth = 80;

bool printable(unsigned char ch) noexcept { return ch >= 32 && ch != 127; }

// The first executable `name` in a colon-separated search path. Only
// absolute directories are searched: an empty path, an empty element or a
// relative one would mean the working directory, which is usually the
// edited drive C:, and no file there may run as the printer.
std::string findOnPath(const std::string& searchPath, const std::string& name) {
    std::size_t start = 0;
    while (start < searchPath.size()) {
        auto end = searchPath.find(':', start);
        if (end == std::string::npos) end = searchPath.size();
        const std::string directory = searchPath.substr(start, end - start);
        start = end + 1;
        if (!directory.starts_with('/')) continue;
        const std::string candidate = directory + "/" + name;
        struct stat status;
        if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// Why a print command could not be started: without the program there is no
// printer; anything else (no memory, no process, no descriptor) is an I/O
// error of the port.
ErrorCode codeForStartFailure(int hostError) noexcept {
    switch (hostError) {
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case EPERM:
    case ENOEXEC:
    case ELOOP:
    case ENAMETOOLONG: return ErrorCode::deviceUnavailable;
    default: return ErrorCode::deviceIoError;
    }
}

// What a print command's end says about the printer.
ErrorCode codeForExit(int status) noexcept {
    if (WIFEXITED(status) && (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127))
        return ErrorCode::deviceUnavailable;  // the shell could not run it
    return ErrorCode::deviceFault;
}

}  // namespace

Printer::Printer(std::string setting, std::string searchPath, PrinterWaiting waiting)
    : setting_(std::move(setting)), searchPath_(std::move(searchPath)), waiting_(std::move(waiting)) {}

Printer::~Printer() { abandonJob(); }

std::string Printer::formatLine(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / lineWidth * 2 + 2);
    std::size_t column = 0;
    for (const char ch : text) {
        out += ch;
        if (printable(static_cast<unsigned char>(ch)) && ++column == lineWidth) {
            out += "\r\n";
            column = 0;
        }
    }
    out += "\r\n";
    return out;
}

void Printer::printLine(std::string_view text) {
    if (destination_ == Destination::none) startJob();
    const std::string bytes = formatLine(text);
    send(utf8_ ? textToUtf8(bytes) : bytes);
}

void Printer::startJob() {
    std::string program;
    std::vector<std::string> arguments;
    utf8_ = false;
    if (!setting_.empty() && setting_[0] == '|') {
        const std::string command = setting_.substr(1);
        if (command.find_first_not_of(" \t") == std::string::npos) throw DosError(ErrorCode::deviceUnavailable);
        program = "/bin/sh";
        arguments = {"sh", "-c", command};
    } else if (!setting_.empty()) {
        // Not blocking: a FIFO nobody reads is no printer (ENXIO), a serial
        // line does not wait for its carrier, and writes are sent as for a
        // command.
        const int fd = ::open(setting_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0666);
        if (fd < 0) throwHostError(errno, HostOperation::printing);
        port_.reset(fd);
        destination_ = Destination::file;
        return;
    } else {
        program = findOnPath(searchPath_, "lp");
        if (program.empty()) throw DosError(ErrorCode::deviceUnavailable);
        arguments = {"lp"};
        utf8_ = true;
    }
    Child child;
    if (const int error = spawnChild(program, arguments, currentEnvironment(), ChildInput::pipe, ChildOutput::discarded, child))
        throw DosError(codeForStartFailure(error));
    // Its input never blocks, so a command that stops reading cannot hold
    // the program: see send.
    ::fcntl(child.input.get(), F_SETFL, ::fcntl(child.input.get(), F_GETFL) | O_NONBLOCK);
    port_ = std::move(child.input);
    command_ = std::move(child);  // the job is ended by closing its input, then waited for
    destination_ = Destination::command;
}

// The port never blocks (see startJob): while it takes nothing the end is
// checked, and a port that takes nothing for the whole patience has timed out.
void Printer::send(std::string_view bytes) {
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + waiting_.patience;
    for (;;) {
        const std::size_t before = bytes.size();
        const int error = writeUntilBlocked(port_.get(), bytes);
        if (error == 0) return;
        if (error != EAGAIN) failJob(error);
        if (bytes.size() < before) deadline = Clock::now() + waiting_.patience;
        if (waiting_.checkForEnd) waiting_.checkForEnd();
        if (Clock::now() >= deadline) timedOut();
        pollfd port{port_.get(), POLLOUT, 0};
        ::poll(&port, 1, 10);
    }
}

void Printer::failJob(int hostError) {
    ErrorCode code = dosErrorFor(hostError, HostOperation::printing);
    port_.reset();
    if (destination_ == Destination::command) {
        // The command stopped reading: how it ended says why.
        endCommand();
        if (hostError == EPIPE) code = codeForExit(command_.status());
    }
    destination_ = Destination::none;
    throw DosError(code);
}

void Printer::endCommand() {
    port_.reset();
    if (!command_.awaitEnd(waiting_.patience, waiting_.checkForEnd)) timedOut();
}

void Printer::timedOut() {
    port_.reset();
    destination_ = Destination::none;
    command_ = Child{};  // ends it
    throw DosError(ErrorCode::deviceTimeout);
}

void Printer::abandonJob() noexcept {
    port_.reset();
    destination_ = Destination::none;
    if (command_.running()) command_.awaitEnd(std::chrono::seconds(1));
    command_ = Child{};
}

void Printer::finishJob() {
    const Destination destination = std::exchange(destination_, Destination::none);
    if (destination == Destination::file) {
        if (::close(port_.release()) != 0) throwHostError(errno, HostOperation::printing);
    } else if (destination == Destination::command) {
        endCommand();
        const int status = command_.status();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw DosError(codeForExit(status));
    }
}

}  // namespace kalventor::dos
