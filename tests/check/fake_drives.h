#pragma once

#include <set>
#include <string>
#include <utility>

#include "check/drive_lookup.h"

namespace kalventor::testing {

// A drive C: in memory holding these files (full DOS names, upper case);
// no other drive is set.
class FakeDrives final : public check::DriveLookup {
public:
    explicit FakeDrives(std::set<std::string> files) : files_(std::move(files)) {}
    bool hasDrive(char letter) const override { return letter == 'C'; }
    bool fileExists(const std::string& name) const override { return files_.count(name) != 0; }
    bool directoryExists(const std::string& name) const override {
        for (const auto& file : files_)
            if (file.starts_with(name)) return true;
        return false;
    }
    std::optional<check::FileLines> readLines(const std::string&) const override { return std::nullopt; }

private:
    std::set<std::string> files_;
};

}  // namespace kalventor::testing
