#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dos/command_output.h"
#include "platform/dos/dos_settings.h"
#include "platform/dos/file_services.h"
#include "platform/dos_error.h"
#include "temp_dir.h"
#include "host_files.h"

namespace kalventor::testing {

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

// A command output that keeps what it is given: the pieces in order, and
// how often it was started, finished and asked for the end.
struct RecordingOutput : CommandOutput {
    std::vector<std::string> pieces;
    int starts = 0;
    int finishes = 0;
    int endChecks = 0;
    // Called at each end check; a test makes it throw to end the wait.
    std::function<void()> onEndCheck;

    void started() override { ++starts; }
    void write(std::string_view text) override { pieces.emplace_back(text); }
    void finished() noexcept override { ++finishes; }
    void checkForEnd() override {
        ++endChecks;
        if (onEndCheck) onEndCheck();
    }

    // All the pieces as one text.
    std::string text() const {
        std::string all;
        for (const auto& piece : pieces) all += piece;
        return all;
    }
};

// FileServices over a drive C: in a temporary directory, with a recording
// command output.
struct DosFixture : ::testing::Test {
    TempDir drive;
    RecordingOutput output;

    DosSettings settings() const {
        DosSettings s;
        s.drives['C'] = drive.path();
        s.builtinInterpreter = KALVENTOR_COMMAND_PATH;
        s.searchPath = "/nonexistent";
        return s;
    }
};

}  // namespace kalventor::testing
