#include "check/program_drives.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/dos/dos_name.h"
#include "platform/dos/drive_files.h"
#include "platform/dos/image/fat_tools.h"
#include "platform/dos/image/fat_volume.h"
#include "platform/dos/image/tool_output.h"
#include "platform/dos/line_reader.h"
#include "platform/dos/unique_fd.h"
#include "platform/dos_error.h"

namespace kalventor::check {

namespace {

// The longest start-up file read, as the editor takes at most.
constexpr std::size_t readLimit = 4 * 1024 * 1024;

// The bytes of an open file, and which line end came first, which decides
// how the line reader splits them.
struct FileBytes final : dos::ByteSource {
    explicit FileBytes(int fd) : fd(fd) {}
    std::size_t read(char* buffer, std::size_t size) override {
        for (;;) {
            const ssize_t got = ::read(fd, buffer, size);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) throw DosError(ErrorCode::deviceIoError);
            for (ssize_t i = 0; i < got && !firstLineEnd; ++i)
                if (buffer[i] == '\r' || buffer[i] == '\n') firstLineEnd = buffer[i];
            return static_cast<std::size_t>(got);
        }
    }
    int fd;
    char firstLineEnd = 0;
};

// A recursive listing of the whole volume ("Directory for ::/DOS" heads
// each directory's entries).
void addListing(std::string_view output, std::set<std::string>& files, std::set<std::string>& directories) {
    constexpr std::string_view heading = "Directory for ::/";
    std::string prefix;
    while (!output.empty()) {
        const auto end = output.find('\n');
        std::string_view line = output.substr(0, end);
        output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
        if (line.starts_with(heading)) {
            std::string directory(line.substr(heading.size()));
            while (!directory.empty() && (directory.back() == '\r' || directory.back() == ' ')) directory.pop_back();
            for (char& ch : directory)
                if (ch == '/') ch = '\\';
            prefix = directory.empty() ? "" : dos::upperCased(directory) + "\\";
            continue;
        }
        for (const auto& entry : dos::image::parseDirectoryListing(line))
            (entry.directory ? directories : files).insert(prefix + entry.name);
    }
}

}  // namespace

struct ProgramDrives::Files {
    explicit Files(const DosSettings& settings) : drives(settings) {}
    dos::DriveFiles drives;
};

ProgramDrives::ProgramDrives(DosSettings settings)
    : settings_(std::move(settings)), files_(std::make_unique<Files>(settings_)) {}

ProgramDrives::~ProgramDrives() = default;

bool ProgramDrives::hasDrive(char letter) const {
    return settings_.drives.count(letter) != 0 || settings_.images.count(letter) != 0;
}

const ProgramDrives::Listing* ProgramDrives::listingOf(char drive) const {
    const auto image = settings_.images.find(drive);
    if (image == settings_.images.end()) return nullptr;
    if (const auto listed = listings_.find(drive); listed != listings_.end()) return &listed->second;
    Listing& listing = listings_[drive];
    dos::UniqueFd fd(::open(image->second.image.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) return &listing;
    const auto offset = dos::image::fatVolumeOffset(fd.get(), image->second.partition);
    if (!offset) return &listing;
    try {
        const dos::image::FatTools tools(settings_.searchPath);
        const auto run = tools.run(dos::image::Tool::mdir, {fd.get(), *offset}, {"-/", "-a", "-f", "::/"});
        if (run.succeeded()) addListing(run.output, listing.files, listing.directories);
    } catch (const DosError&) {
        // No FAT tools: nothing on the image can be found.
    }
    return &listing;
}

std::optional<std::string> ProgramDrives::driveProblem(char letter) const {
    if (const auto image = settings_.images.find(letter); image != settings_.images.end()) {
        dos::UniqueFd fd(::open(image->second.image.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (!fd) return "cannot open the disk image " + image->second.image.string();
        if (!dos::image::fatVolumeOffset(fd.get(), image->second.partition))
            return "no FAT volume in the disk image " + image->second.image.string();
        return std::nullopt;
    }
    const auto directory = settings_.drives.find(letter);
    if (directory == settings_.drives.end()) return std::string("drive ") + letter + ": is not set";
    std::error_code error;
    if (!std::filesystem::is_directory(directory->second, error))
        return "no such directory: " + directory->second.string();
    return std::nullopt;
}

bool ProgramDrives::fileExists(const std::string& name) const {
    if (name.size() < 3) return false;
    if (const Listing* listing = listingOf(name[0])) return listing->files.count(name.substr(3)) != 0;
    try {
        return files_->drives.existingFile(name).has_value() && !files_->drives.isDirectory(name);
    } catch (const DosError&) {
        return false;
    }
}

bool ProgramDrives::directoryExists(const std::string& name) const {
    if (name.size() < 3) return false;
    std::string path = name.substr(3);
    if (path.ends_with('\\')) path.pop_back();
    if (const Listing* listing = listingOf(name[0])) return path.empty() || listing->directories.count(path) != 0;
    try {
        return files_->drives.isDirectory(name);
    } catch (const DosError&) {
        return false;
    }
}

std::optional<FileLines> ProgramDrives::readLines(const std::string& name) const {
    try {
        dos::OpenedFile opened = files_->drives.openToRead(name);
        FileBytes bytes(opened.file.get());
        dos::LineReader reader(bytes);
        reader.setByteLimit(readLimit);
        FileLines file;
        while (!reader.atEnd()) file.lines.push_back(reader.readLine());
        file.lfOnly = bytes.firstLineEnd == '\n';
        return file;
    } catch (const DosError&) {
        return std::nullopt;
    }
}

}  // namespace kalventor::check
