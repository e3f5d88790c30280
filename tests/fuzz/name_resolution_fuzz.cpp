// Any name, on a drive full of symbolic links that lead out of it, `..`
// chains and absolute paths: nothing outside the drive is ever read, written,
// created or deleted; and the walk that stands in for openat2 where the
// kernel has none resolves every name as openat2 does.
#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dos_settings.h"
#include "platform/dos/drive_resolver.h"
#include "platform/dos/unique_fd.h"
#include "platform/dos/walk_beneath.h"
#include "platform/dos/file_services.h"
#include "platform/dos_error.h"
#include "discarded_output.h"

namespace {

namespace fs = std::filesystem;
using namespace kalventor;
using dos::UniqueFd;

constexpr const char* secret = "SECRET";

// The fixture: <top>/outside holds the secret, <top>/drive is C:.
struct Fixture {
    fs::path top;
    fs::path outside;
    fs::path drive;
    Fixture() {
        std::string pattern = (fs::temp_directory_path() / "kalventor-names-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) __builtin_trap();
        top = pattern;
        outside = top / "outside";
        drive = top / "drive";
        fs::create_directory(outside);
        std::ofstream(outside / "SECRET.TXT", std::ios::binary) << secret;
    }
    ~Fixture() {
        std::error_code ignored;
        fs::remove_all(top, ignored);
    }
    void freshDrive() const {
        std::error_code ignored;
        fs::remove_all(drive, ignored);
        fs::create_directories(drive / "SUB" / "DEEP");
        std::ofstream(drive / "FILE.TXT", std::ios::binary) << "inside\r\n";
        fs::create_directory_symlink("../outside", drive / "LINKOUT");
        fs::create_symlink("../outside/SECRET.TXT", drive / "SECRETLINK");
        fs::create_directory_symlink(outside, drive / "ABS");
        fs::create_directory_symlink("..", drive / "UP");
        fs::create_directory_symlink("../..", drive / "SUB" / "UPUP");
        fs::create_symlink("LOOP", drive / "LOOP");
        fs::create_symlink("../../../outside/NEW.TXT", drive / "SUB" / "DANGLING");
    }
    bool outsideUntouched() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(outside)) names.push_back(entry.path().filename());
        std::vector<std::string> top_names;
        for (const auto& entry : fs::directory_iterator(top)) top_names.push_back(entry.path().filename());
        std::ifstream in(outside / "SECRET.TXT", std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        return names == std::vector<std::string>{"SECRET.TXT"} && text == secret && top_names.size() == 2;
    }
};

// Bytes 0xF0 and up stand for the pieces that make names interesting.
const char* const pieces[] = {"..",      "\\",  "/",   "LINKOUT", "SECRETLINK", "ABS",   "UP",  "SUB",
                              "C:",      "D:",  "*",   "?",       "SECRET.TXT", "UPUP",  "LOOP", "DANGLING"};

std::string nameFrom(const std::uint8_t* data, std::size_t size) {
    std::string name;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] >= 0xF0)
            name += pieces[data[i] - 0xF0];
        else
            name += static_cast<char>(data[i]);
    }
    return name;
}

// What an open led to: the file's identity, or the error.
std::pair<std::uint64_t, std::uint64_t> outcome(int fd) {
    if (fd < 0) return {0, static_cast<std::uint64_t>(-fd)};
    struct stat status {};
    ::fstat(fd, &status);
    ::close(fd);
    return {status.st_dev, status.st_ino};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Fixture fixture;
    fixture.freshDrive();
    DosSettings settings;
    settings.drives['C'] = fixture.drive;
    kalventor::testing::DiscardedOutput output;
    FileServices files(settings, output);

    // Each operation is a line of the input: its first byte picks what is
    // done, the rest is the name.
    std::size_t start = 0;
    while (start < size) {
        std::size_t end = start;
        while (end < size && data[end] != '\n') ++end;
        if (end > start) {
            const std::uint8_t op = data[start];
            const std::string name = nameFrom(data + start + 1, end - start - 1);
            try {
                switch (op % 6) {
                case 0:
                    files.openForReading(name);
                    while (!files.atEndOfFile())
                        if (files.readLine().find(secret) != std::string::npos) __builtin_trap();
                    break;
                case 1:
                    files.openForWriting(name);
                    files.writeLine("written");
                    files.close();
                    break;
                case 2: files.deleteFile(name); break;
                case 3: (void)files.fileExists(name); break;
                case 4:
                    if (const std::string host = files.hostPathOf(name);
                        !host.empty() && !host.starts_with(fixture.drive.string()))
                        __builtin_trap();
                    break;
                case 5: {
                    // The name as a host path: the walk that stands in for
                    // openat2 must reach what openat2 reaches, or fail alike.
                    const UniqueFd root(::open(fixture.drive.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                    for (const int flags : {O_RDONLY, O_PATH, O_PATH | O_NOFOLLOW, O_RDONLY | O_DIRECTORY})
                        if (outcome(dos::walkBeneath(root.get(), name.c_str(), flags)) !=
                            outcome(dos::DriveResolver::openBeneath(root.get(), name, flags)))
                            __builtin_trap();
                    break;
                }
                }
            } catch (const DosError&) {
                files.abandonOpenFile();
            }
        }
        if (!fixture.outsideUntouched()) __builtin_trap();
        start = end + 1;
    }
    return 0;
}
