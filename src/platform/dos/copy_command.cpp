#include "platform/dos/copy_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "platform/dos/drive_router.h"
#include "platform/dos/dos_name.h"
#include "platform/dos/host_errors.h"
#include "platform/dos_error.h"

namespace kalventor::dos {

namespace {

constexpr std::string_view copied = "        1 file(s) copied\r\n";
constexpr std::string_view notCopied = "        0 file(s) copied\r\n";

std::vector<std::string> words(std::string_view line) {
    std::vector<std::string> result;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) result.emplace_back(line.substr(start, i - start));
    }
    return result;
}

bool isSwitch(std::string_view word) { return word.size() >= 2 && word[0] == '/'; }

// What DOS's COPY says for a failure to read the source or write the target.
std::string messageFor(ErrorCode code, std::string_view name) {
    switch (code) {
    case ErrorCode::fileNotFound: return "File not found - " + std::string(name);
    case ErrorCode::pathNotFound: return "Path not found - " + std::string(name);
    case ErrorCode::badFileName:
    case ErrorCode::badFileNameOrNumber: return "Invalid filename - " + std::string(name);
    case ErrorCode::diskFull: return "Insufficient disk space";
    case ErrorCode::permissionDenied:
    case ErrorCode::pathFileAccessError: return "Access denied - " + std::string(name);
    default: return std::string(errorMessage(code)) + " - " + std::string(name);
    }
}

// The last component of a name as typed, for a target that is a directory.
std::string_view leafOf(std::string_view name) {
    const auto cut = name.find_last_of("\\/:");
    return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

int copyFile(const std::string& source, std::string target, const DosSettings& settings, std::string& output,
             const StopCheck& stopRequested, const HostCalls& calls) {
    const DriveRouter files(settings, calls);
    OpenedFile opened;
    try {
        opened = files.openToRead(source);
    } catch (const DosError& error) {
        output += messageFor(error.code(), source) + "\r\n";
        output += notCopied;
        return 1;
    }
    try {
        if (files.isDirectory(target)) {
            if (!target.empty() && target.back() != '\\' && target.back() != '/' && target.back() != ':') target += '\\';
            target += leafOf(source);
        }
        if (files.existingFile(target) == opened.key) {
            output += "File cannot be copied onto itself\r\n";
            output += notCopied;
            return 1;
        }
        // A new copy is no more open than its source (less the umask); so is
        // an old target that would show the text to others.
        WriteRules rules;
        rules.newFileMode = opened.status.st_mode & 0777;
        rules.source = opened.status;
        FileReplacement writer = files.startReplacing(target, rules);
        std::vector<char> buffer(64 * 1024);
        for (;;) {
            if (stopRequested && stopRequested()) return 1;  // the writer leaves nothing behind
            const ssize_t got = calls.read(opened.file.get(), buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                // The source failed, not the target.
                output += messageFor(dosErrorFor(errno, HostOperation::reading), source) + "\r\n";
                output += notCopied;
                return 1;
            }
            if (got == 0) break;
            writer.write(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        }
        // COPY keeps the file's date and time.
        writer.setTimes(opened.status.st_atim, opened.status.st_mtim);
        writer.commit();
    } catch (const DosError& error) {
        output += messageFor(error.code(), target) + "\r\n";
        // This process ends with the command: a damaged image is told now.
        for (const auto& notice : files.notices()) output += notice + "\r\n";
        output += notCopied;
        return 1;
    }
    output += copied;
    return 0;
}

int copyCommand(const std::vector<std::string>& arguments, const DosSettings& settings, std::string& output,
                const StopCheck& stopRequested, const HostCalls& calls) {
    std::vector<std::string> names;
    for (const auto& argument : arguments) {
        if (!isSwitch(argument)) {
            names.push_back(argument);
            continue;
        }
        // Binary, verify, and the overwrite question: a copy is binary here
        // and never asks.
        const std::string option = upperCased(argument);
        if (option != "/B" && option != "/V" && option != "/Y" && option != "/-Y") {
            output += "Invalid switch - " + argument + "\r\n";
            return 1;
        }
    }
    if (names.empty()) {
        output += "Required parameter missing\r\n";
        return 1;
    }
    if (names.size() > 2) {
        output += "Too many parameters - " + names[2] + "\r\n";
        return 1;
    }
    // No target: the current directory, C:\.
    return copyFile(names[0], names.size() == 2 ? names[1] : std::string("C:\\"), settings, output, stopRequested, calls);
}

}  // namespace

int interpretCommandLine(std::string_view line, const DosSettings& settings, std::string& output,
                         const StopCheck& stopRequested, const HostCalls& calls) {
    std::vector<std::string> parts = words(line);
    if (parts.empty()) return 0;
    const std::string command = upperCased(parts.front());
    parts.erase(parts.begin());
    if (command == "COPY") return copyCommand(parts, settings, output, stopRequested, calls);
    output += "Bad command or file name\r\n";
    return 1;
}

}  // namespace kalventor::dos
