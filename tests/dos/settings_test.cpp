/*
 * Checks, with made-up environments, how DosSettings are read and how the drive mapping is written
 * back for a child process. The first test passes lookup functions to settingsFromEnvironment, so
 * the results don't depend on the variables of the machine, only on its working directory. The
 * second gives environmentWithDrives a list of NAME=value strings and compares the whole result,
 * order included.
 */
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "platform/dos/dos_settings.h"

namespace kalventor::testing {
namespace {

TEST(Settings, ComeFromTheEnvironment) {
    const std::map<std::string, std::string> environment = {
        {"KALVENTOR_DRIVE_A", "/floppy"},   {"KALVENTOR_DRIVE_D", "relative/dir"}, {"KALVENTOR_DRIVE_E", ""},
        {"KALVENTOR_DRIVE_c", "/ignored"},  {"KALVENTOR_LPT1", "|lp -d office"},   {"COMSPEC", "/opt/dos/command"},
        {"PATH", "/usr/bin:/bin"},
    };
    // Answers as getenv does, with null for a name that is absent. E: is present but empty, so it
    // tests a different path from a missing drive.
    const auto lookup = [&](const char* name) -> const char* {
        const auto it = environment.find(name);
        return it == environment.end() ? nullptr : it->second.c_str();
    };
    const DosSettings settings = settingsFromEnvironment(lookup);
    const auto cwd = std::filesystem::current_path();
    const std::map<char, std::filesystem::path> drives = {{'A', "/floppy"}, {'C', cwd}, {'D', cwd / "relative/dir"}};
    EXPECT_EQ(settings.drives, drives) << "C: is the working directory; an empty value is unset";
    EXPECT_EQ(settings.printer, "|lp -d office");
    EXPECT_EQ(settings.comspec, "/opt/dos/command");
    EXPECT_EQ(settings.searchPath, "/usr/bin:/bin");
    EXPECT_TRUE(settings.builtinInterpreter.empty());

    // A given C: replaces the working directory default.
    const DosSettings withC = settingsFromEnvironment([](const char* name) -> const char* {
        return std::string_view(name) == "KALVENTOR_DRIVE_C" ? "/dos/c" : nullptr;
    });
    EXPECT_EQ(withC.drives, (std::map<char, std::filesystem::path>{{'C', "/dos/c"}}));
    EXPECT_TRUE(withC.comspec.empty());
    EXPECT_TRUE(withC.printer.empty());
}

TEST(Settings, AChildGetsTheProgramsDriveMapping) {
    // C: is replaced, Q: is dropped because the mapping lacks it, D: is added, and HOME passes
    // through.
    const auto environment = environmentWithDrives({"HOME=/root", "KALVENTOR_DRIVE_C=/old", "KALVENTOR_DRIVE_Q=/gone"},
                                                   {{'C', "/new"}, {'D', "/d"}});
    EXPECT_EQ(environment, (std::vector<std::string>{"HOME=/root", "KALVENTOR_DRIVE_C=/new", "KALVENTOR_DRIVE_D=/d"}));
}

}  // namespace
}  // namespace kalventor::testing
