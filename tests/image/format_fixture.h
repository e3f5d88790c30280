#pragma once

#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

#include "image_fixture.h"
#include "platform/dos/command_output.h"

// Images in the formats emulators keep, made from a raw test image with
// qemu-img, and read back the same way.
namespace kalventor::testing {

struct ImageFormatCase {
    std::string name;
    std::string qemuFormat;               // as qemu-img names it
    std::vector<std::string> options;     // qemu-img convert -o ...
    bool overlay = false;                 // a qcow2 overlay on a qcow2 base
    bool checkable = true;                // qemu-img check knows the format
};

inline const std::vector<ImageFormatCase>& imageFormatCases() {
    static const std::vector<ImageFormatCase> cases = {
        {"vhd-dynamic", "vpc", {"subformat=dynamic"}, false, false},
        {"vhd-fixed", "vpc", {"subformat=fixed"}, false, false},
        {"qcow2", "qcow2", {}},
        {"qcow2-overlay", "qcow2", {}, true},
        {"vdi", "vdi", {}},
        {"vmdk", "vmdk", {}},
        {"vmdk-flat", "vmdk", {"subformat=monolithicFlat"}},
    };
    return cases;
}

// `raw` converted into the case's format, beside it. An overlay's base is
// "<name>.base".
inline std::filesystem::path convertedImage(const std::filesystem::path& raw, const ImageFormatCase& format) {
    const std::filesystem::path image = raw.parent_path() / (format.name + "." + format.qemuFormat);
    const std::filesystem::path target = format.overlay ? raw.parent_path() / (format.name + ".base") : image;
    std::vector<std::string> convert{"qemu-img", "convert", "-f", "raw", "-O", format.qemuFormat};
    for (const auto& option : format.options) convert.insert(convert.end(), {"-o", option});
    convert.insert(convert.end(), {raw.string(), target.string()});
    must(convert);
    if (format.overlay)
        must({"qemu-img", "create", "-q", "-f", "qcow2", "-b", target.filename().string(), "-F", "qcow2", image.string()});
    return image;
}

// The image converted back to a raw disk at `raw` (a test image's own file,
// so that its volume can be looked at as before).
inline void convertBack(const std::filesystem::path& image, const ImageFormatCase& format, const std::filesystem::path& raw) {
    must({"qemu-img", "convert", "-f", format.qemuFormat, "-O", "raw", image.string(), raw.string()});
}

// qemu-img check's exit status: 0 clean, 2 corrupt, 3 leaked clusters only.
inline int imageCheck(const std::filesystem::path& image, const std::string& qemuFormat) {
    std::string report;
    return runProgram({"qemu-img", "check", "-q", "-f", qemuFormat, image.string()}, "", &report);
}

// The helpers' directories left in $XDG_RUNTIME_DIR/kalventor, each with
// what it holds.
inline std::vector<std::string> servedLeftIn(const std::filesystem::path& runtime) {
    std::vector<std::string> left;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(runtime / "kalventor", error)) {
        std::string line = entry.path().filename().string() + ":";
        for (const auto& inside : std::filesystem::directory_iterator(entry.path(), error))
            line += " " + inside.path().filename().string();
        left.push_back(line);
    }
    return left;
}

// The mounts whose mount point is below `directory`.
inline std::vector<std::string> mountsBelow(const std::filesystem::path& directory) {
    std::vector<std::string> found;
    std::ifstream mounts("/proc/self/mounts");
    for (std::string device, point, rest; mounts >> device >> point && std::getline(mounts, rest);)
        if (point.starts_with(directory.string())) found.push_back(point);
    return found;
}

// The processes whose command line mentions `text`.
inline std::vector<std::string> processesMentioning(const std::string& text) {
    std::vector<std::string> found;
    const std::string self = std::to_string(::getpid());
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid == self) continue;
        std::string line;
        const dos::UniqueFd file(::open((entry.path() / "cmdline").c_str(), O_RDONLY | O_CLOEXEC));
        char buffer[1024];
        for (ssize_t got; file && (got = ::read(file.get(), buffer, sizeof buffer)) > 0;)
            line.append(buffer, static_cast<std::size_t>(got));
        if (line.find(text) != std::string::npos) found.push_back(pid);
    }
    return found;
}

}  // namespace kalventor::testing
