#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/dos/dos_settings.h"
#include "platform/dos/file_services.h"
#include "platform/dos_error.h"
#include "scripted_keyboard.h"

namespace kalventor::testing {

// A fresh directory of its own under the system's temporary directory,
// removed with everything in it at the end. Unique per test process, so tests
// run in parallel.
class TempDir {
public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/kalventor-dos-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const noexcept { return path_; }
    std::filesystem::path operator/(const std::string& relative) const { return path_ / relative; }

private:
    std::filesystem::path path_;
};

inline void writeHostFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

inline std::string readHostFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names in a directory, to show that nothing was left behind.
inline std::set<std::string> entriesOf(const std::filesystem::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) names.insert(entry.path().filename().string());
    return names;
}

// The code a call fails with; 0 when it does not fail.
template <typename Call>
int codeOf(Call&& call) {
    try {
        call();
    } catch (const DosError& error) {
        return static_cast<int>(error.code());
    }
    return 0;
}

// FileServices over a drive C: in a temporary directory, with a scripted
// console.
struct DosFixture : ::testing::Test {
    TempDir drive;
    ScriptedKeyboard keyboard;
    Console console{keyboard};

    DosSettings settings() const {
        DosSettings s;
        s.drives['C'] = drive.path();
        s.builtinInterpreter = KALVENTOR_COMMAND_PATH;
        s.searchPath = "/nonexistent";
        return s;
    }
};

}  // namespace kalventor::testing
