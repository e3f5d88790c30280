// Pictures of the program for its README: each key script is played to a
// whole program on the in-memory console, over a copy of a C: drive, and the
// screens it asks for are written as PNG files.
//
//     kalventor-screenshot --drive-c DIR --out DIR SCRIPT...
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "script_run.h"

namespace {

namespace fs = std::filesystem;
using kalventor::screenshot::playScript;

constexpr std::string_view usage = "usage: kalventor-screenshot --drive-c DIR --out DIR SCRIPT...\n";

// A fresh directory, removed with what is in it at the end of the run.
class ScratchDirectory {
public:
    ScratchDirectory() {
        std::string pattern = (fs::temp_directory_path() / "kalventor-screenshot-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory");
        path_ = pattern;
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    ~ScratchDirectory() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const noexcept { return path_; }

private:
    fs::path path_;
};

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Plays one script on a copy of the drive, so that a script that saves or
// deletes changes only the copy.
std::vector<fs::path> playOnCopy(const fs::path& script, const fs::path& driveSource, const fs::path& out) {
    ScratchDirectory driveC;
    fs::copy(driveSource, driveC.path(), fs::copy_options::recursive);
    return playScript(readFile(script), driveC.path(), KALVENTOR_COMMAND_PATH, out);
}

}  // namespace

int main(int argc, char** argv) {
    fs::path driveSource, out;
    std::vector<fs::path> scripts;
    bool unknownOption = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--drive-c" && hasValue)
            driveSource = argv[++i];
        else if (argument == "--out" && hasValue)
            out = argv[++i];
        else if (argument.starts_with("--"))
            unknownOption = true;
        else
            scripts.emplace_back(argument);
    }
    if (unknownOption || driveSource.empty() || out.empty() || scripts.empty()) {
        std::cerr << usage;
        return 2;
    }

    for (const fs::path& script : scripts) {
        try {
            for (const fs::path& picture : playOnCopy(script, driveSource, out)) std::cout << picture.string() << '\n';
        } catch (const std::exception& error) {
            std::cerr << "kalventor-screenshot: " << script.string() << ": " << error.what() << '\n';
            return 1;
        }
    }
    return 0;
}
