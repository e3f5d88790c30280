#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "check/drive_lookup.h"
#include "platform/dos/dos_settings.h"

namespace kalventor::check {

// The check's look-ups on the program's own drives (host directories and
// disk images, as the settings give them), read with the program's line
// reader. An image is listed once, whole, the first time a name on it is
// asked for; a directory drive is looked at afresh for each name. Only
// reads.
class ProgramDrives final : public DriveLookup {
public:
    explicit ProgramDrives(DosSettings settings);
    ~ProgramDrives() override;

    // Why the drive cannot be checked at all (not set, its directory or
    // image missing, no FAT volume in the image); nullopt when it can.
    std::optional<std::string> driveProblem(char letter) const;

    bool hasDrive(char letter) const override;
    bool fileExists(const std::string& name) const override;
    bool directoryExists(const std::string& name) const override;
    std::optional<FileLines> readLines(const std::string& name) const override;

private:
    struct Listing {
        std::set<std::string> files;        // "DOS\HIMEM.SYS"
        std::set<std::string> directories;  // "DOS"
        std::optional<std::string> problem;  // why the image's volume cannot be read
    };
    const Listing* listingOf(char drive) const;

    struct Files;
    DosSettings settings_;
    std::unique_ptr<Files> files_;
    mutable std::map<char, Listing> listings_;
};

}  // namespace kalventor::check
