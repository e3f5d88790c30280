#include "check/program_drives.h"

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <string_view>

#include "platform/dos/dos_name.h"
#include "platform/dos/drive_router.h"
#include "platform/dos/drive_resolver.h"
#include "platform/dos/host_calls.h"
#include "platform/dos/image/image_drive.h"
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
            // Ctrl-Z ends the text before any line end after it.
            for (ssize_t i = 0; i < got && firstLineEnd == 0; ++i)
                if (buffer[i] == '\r' || buffer[i] == '\n' || buffer[i] == '\x1A') firstLineEnd = buffer[i];
            return static_cast<std::size_t>(got);
        }
    }
    int fd;
    char firstLineEnd = 0;
};

std::string_view trimmedBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The long name an entry line ends with, after its size, date and time;
// empty when it has none.
std::string_view longNameOf(std::string_view line) {
    constexpr std::size_t nameColumns = 12;
    if (line.size() <= nameColumns) return {};
    std::string_view rest = line.substr(nameColumns);
    for (int field = 0; field < 3; ++field) {
        rest = trimmedBlanks(rest);
        const auto end = rest.find(' ');
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    }
    return trimmedBlanks(rest);
}

// A recursive listing of the whole volume. "Directory for ::/LONG NAME/SUB"
// heads each directory's entries, by the long names where there are any, so
// each heading is turned back into the short names DOS sees through the
// entries of its parent, listed before it.
void addListing(std::string_view output, std::set<std::string>& files, std::set<std::string>& directories) {
    constexpr std::string_view heading = "Directory for ::/";
    std::map<std::string, std::string> shortOfHeading{{"", ""}};  // heading path -> short path
    std::string headingPath;
    std::string prefix;
    while (!output.empty()) {
        const auto end = output.find('\n');
        std::string_view line = output.substr(0, end);
        output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
        if (line.starts_with(heading)) {
            headingPath = trimmedBlanks(line.substr(heading.size()));
            const auto known = shortOfHeading.find(headingPath);
            prefix = known == shortOfHeading.end() ? std::string("?") : known->second;
            continue;
        }
        for (const auto& entry : dos::image::parseDirectoryListing(line)) {
            const std::string path = prefix.empty() ? entry.name : prefix + "\\" + entry.name;
            (entry.directory ? directories : files).insert(path);
            if (!entry.directory) continue;
            const std::string_view longName = longNameOf(line);
            const std::string shown = longName.empty() ? entry.name : std::string(longName);
            shortOfHeading[headingPath.empty() ? shown : headingPath + "/" + shown] = path;
        }
    }
}

}  // namespace

// The host directories of the directory drives, each listed once: a check
// asks for many names in the same few directories.
struct ProgramDrives::Files {
    explicit Files(const DosSettings& settings)
        : drives(settings, dos::realHostCalls()), resolver(settings.drives, dos::realHostCalls()) {}

    struct Directory {
        std::optional<dos::HostDirectory> host;    // none: the directory is not there
        std::map<std::string, std::string> names;  // upper-case DOS name -> host name
    };

    // "C:\DOS\" -> its listing.
    const Directory& directory(const std::string& name) {
        if (const auto listed = directories.find(name); listed != directories.end()) return listed->second;
        Directory& directory = directories[name];
        try {
            dos::HostDirectory host = resolver.openDirectory(dos::parseDosName(name, dos::NameKind::fileOrDirectory));
            // Sorted by host name: of names equal but for case, the first is
            // the one the drive takes.
            for (auto& [hostName, dosName] : resolver.entries(host)) directory.names.emplace(dos::upperCased(dosName), hostName);
            directory.host = std::move(host);
        } catch (const DosError&) {
            directory.names.clear();
        }
        return directory;
    }

    // The kind of file a full name is (S_IFREG, S_IFDIR), 0 when there is none.
    mode_t kindOf(const std::string& name) {
        const auto slash = name.find_last_of('\\');
        if (slash == std::string::npos) return 0;
        const Directory& listing = directory(name.substr(0, slash + 1));
        if (!listing.host) return 0;
        if (slash + 1 == name.size()) return S_IFDIR;
        const auto entry = listing.names.find(name.substr(slash + 1));
        if (entry == listing.names.end()) return 0;
        dos::UniqueFd fd(dos::DriveResolver::openBeneath(listing.host->root.get(), listing.host->pathOf(entry->second),
                                                         O_PATH | O_CLOEXEC));
        struct stat status {};
        if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0) return 0;
        return status.st_mode & S_IFMT;
    }

    dos::DriveRouter drives;
    dos::DriveResolver resolver;
    std::map<std::string, Directory> directories;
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
    // The volume is reached as the editor reaches it, whatever the image's
    // format (a qcow2 or dynamic VHD is served for the time of the listing),
    // and only read.
    try {
        const dos::image::ImageDrive imageDrive(image->second, settings_.searchPath, dos::realHostCalls());
        const dos::image::ImageVolume volume = imageDrive.openVolume();
        const auto run = volume.run(dos::image::Tool::mdir, {"-/", "-a", "-f", "::/"});
        if (run.succeeded()) addListing(run.output, listing.files, listing.directories);
    } catch (const DosError& error) {
        const std::string imageName = image->second.image.string();
        listing.problem = error.code() == ErrorCode::pathNotFound ? "no FAT volume in the disk image " + imageName
                                                                  : "cannot open the disk image " + imageName;
    }
    return &listing;
}

std::optional<std::string> ProgramDrives::driveProblem(char letter) const {
    if (const auto image = settings_.images.find(letter); image != settings_.images.end()) {
        return listingOf(letter)->problem;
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
    return files_->kindOf(name) == S_IFREG;
}

bool ProgramDrives::directoryExists(const std::string& name) const {
    if (name.size() < 3) return false;
    std::string path = name.substr(3);
    if (path.ends_with('\\')) path.pop_back();
    if (const Listing* listing = listingOf(name[0])) return path.empty() || listing->directories.count(path) != 0;
    return files_->kindOf(name.ends_with('\\') ? name : name + "\\") == S_IFDIR;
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
