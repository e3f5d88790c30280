#include "commands/rescue.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/dos/cp437_names.h"
#include "program/program.h"
#include "program/saved_lines.h"

namespace kalventor {

namespace {

constexpr int rescueAttempts = 10;  // .SAV, then .SA1 to .SA9

// Whether a save would write what the file held when last loaded or saved.
// The tail only ever loses its first lines, into entry 63, so its length
// tells whether it has changed.
bool isAsLastOnDisk(const Program& program) {
    const TextBuffer& buffer = program.buffer;
    if (savedDocumentLines(buffer.lines()) != savedDocumentLines(program.documentOnDisk)) return false;
    return !buffer.keepsLinesPastDocument() || (buffer.line(overflowLine) == program.documentOnDisk[overflowLine] &&
                                                 buffer.tail().size() == program.documentOnDiskTailLines);
}

// The position after the directory part of a name (after its last \, / or
// the drive's colon).
std::size_t lastPartStart(std::string_view name) {
    const auto separator = name.find_last_of("\\/:");
    return separator == std::string_view::npos ? 0 : separator + 1;
}

enum class Outcome { written, nameTaken, placeRefused };

// A rescue is no more readable than the document's file: its mode and
// group, else 0600 (an untitled document's too).
Outcome tryWrite(Program& program, const std::string& name, const std::vector<std::string>& lines,
                 std::optional<ErrorCode>& lastFailure) {
    FileServices& files = program.files;
    if (files.fileExists(name)) return Outcome::nameTaken;
    try {
        files.openForWriting(name, program.documentOnDiskName);
        for (const std::string& line : lines) files.writeLine(line);
        files.close();
        return Outcome::written;
    } catch (const DosError& error) {
        files.abandonOpenFile();
        lastFailure = error.code();
        // Made by someone else between the look and the write: the next name.
        return error.code() == ErrorCode::permissionDenied && files.fileExists(name) ? Outcome::nameTaken
                                                                                     : Outcome::placeRefused;
    }
}

// The first free rescue name in the directory of `name` that takes the
// lines; nullopt when the place refuses them or all ten names are taken.
std::optional<std::string> rescueInPlaceOf(Program& program, const std::string& name, const std::vector<std::string>& lines,
                                           std::optional<ErrorCode>& lastFailure) {
    const BaseLength length = program.files.onDiskImage(name) ? BaseLength::eight : BaseLength::any;
    for (int attempt = 0; attempt < rescueAttempts; ++attempt) {
        const std::string candidate = rescueName(name, attempt, length);
        switch (tryWrite(program, candidate, lines, lastFailure)) {
        case Outcome::written: return candidate;
        case Outcome::nameTaken: continue;
        case Outcome::placeRefused: return std::nullopt;
        }
    }
    return std::nullopt;
}

std::string homeFileName() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return std::string("kalventor-rescue-") + stamp + ".txt";
}

}  // namespace

void rememberDocumentAsOnDisk(Program& program, std::optional<FileStamp> stamp) {
    for (int index = firstDocumentLine; index <= overflowLine; ++index)
        program.documentOnDisk[index] = program.buffer.line(index);
    program.documentOnDiskTailLines = program.buffer.tail().size();
    program.documentOnDiskName = program.state.fileName;
    program.documentOnDiskStamp = stamp;
}

void rememberEmptyFileAsOnDisk(Program& program) {
    forgetDocumentOnDisk(program);
    program.documentOnDiskName = program.state.fileName;
    program.documentOnDiskStamp = program.files.fileStamp(program.state.fileName);
}

void forgetDocumentOnDisk(Program& program) {
    program.documentOnDisk = {};
    program.documentOnDiskTailLines = 0;
    program.documentOnDiskName.clear();
    program.documentOnDiskStamp.reset();
}

std::string documentFileName(const Program& program) {
    return program.documentOnDiskName.empty() ? std::string(untitledName) : program.documentOnDiskName;
}

bool hasUnsavedEdits(const Program& program) {
    if (!program.state.modified) return false;
    return !savedLines(program.buffer).empty() && !isAsLastOnDisk(program);
}

std::string rescueName(std::string_view fileName, int attempt, BaseLength length) {
    const std::size_t partStart = lastPartStart(fileName);
    const auto dot = fileName.rfind('.');
    std::string_view base = dot == std::string_view::npos || dot < partStart ? fileName : fileName.substr(0, dot);
    if (length == BaseLength::eight) base = base.substr(0, std::min(base.size(), partStart + 8));
    const std::string extension = attempt == 0 ? "SAV" : "SA" + std::to_string(attempt);
    return std::string(base) + "." + extension;
}

std::string rescueUnsavedEdits(Program& program) noexcept {
    try {
        if (!hasUnsavedEdits(program)) return {};
        // Under the name of the file the lines came from: during a load's
        // backup offer the name shown is already the next file's.
        const std::string name = documentFileName(program);
        const std::string shownName = dos::nameToHost(name);
        const std::vector<std::string> lines = savedLines(program.buffer);
        const std::string opening = "kalventor: the unsaved edits of " + shownName;

        std::optional<ErrorCode> lastFailure;
        std::optional<std::string> rescued = rescueInPlaceOf(program, name, lines, lastFailure);
        const std::string atRoot = "C:\\" + name.substr(lastPartStart(name));
        if (!rescued && atRoot != name) rescued = rescueInPlaceOf(program, atRoot, lines, lastFailure);
        if (rescued)
            return opening + " are in " + dos::nameToHost(*rescued) + " (" + program.files.hostPathOf(*rescued) + ")";

        try {
            return opening + " are in " + program.files.writePrivateFileInHome(homeFileName(), lines) +
                   " (no drive would take them" + (lastFailure ? ": " + std::string(errorMessage(*lastFailure)) : "") + ")";
        } catch (const std::system_error& error) {
            return opening + " could not be written anywhere: " +
                   (lastFailure ? std::string(errorMessage(*lastFailure)) + " on the drive, " : "") + error.what() +
                   " in the home directory";
        }
    } catch (...) {
        return "kalventor: the unsaved edits could not be written: out of memory";
    }
}

}  // namespace kalventor
