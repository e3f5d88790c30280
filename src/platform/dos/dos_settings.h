#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/dos/image/image_setting.h"

namespace kalventor {

// Where the DOS services meet the host: read from the environment by the
// program, built by hand in tests.
struct DosSettings {
    // Drive letter 'A'-'Z' -> host directory (absolute).
    std::map<char, std::filesystem::path> drives;
    // Drive letter -> the disk image whose FAT volume is that drive. A letter
    // is in one of the two maps at most.
    std::map<char, dos::image::ImageSetting> images;
    // As KALVENTOR_LPT1: a host file or device, "|command", or empty for lp.
    std::string printer;
    // As PATH: where lp is looked for when `printer` is empty.
    std::string searchPath;
    // As COMSPEC: the host program that runs command lines; empty for the
    // built-in interpreter.
    std::filesystem::path comspec;
    // The built-in interpreter; empty: kalventor-command beside the program.
    std::filesystem::path builtinInterpreter;
    // As HOME: where edits go that cannot be rescued onto a drive.
    std::filesystem::path homeDirectory;
    // The user's private directory where a file written in place keeps its
    // old text until the new one is on disk: $XDG_STATE_HOME/kalventor, else
    // $HOME/.local/state/kalventor; empty when neither is known.
    std::filesystem::path stateDirectory;
};

// Looks up an environment variable: its value, or nullptr when it is unset.
using EnvironmentLookup = std::function<const char*(const char*)>;

// KALVENTOR_DRIVE_A to KALVENTOR_DRIVE_Z (relative paths taken from the working
// directory; C: is the working directory unless set), KALVENTOR_LPT1, PATH,
// COMSPEC, HOME, XDG_STATE_HOME (only an absolute one). Empty values count
// as unset.
DosSettings settingsFromEnvironment(const EnvironmentLookup& lookup);
DosSettings settingsFromEnvironment();

// kalventor-command as the running program's installation keeps it:
// PREFIX/libexec/kalventor/ for a program in PREFIX/bin/, else (the build
// tree) beside the program.
std::filesystem::path interpreterBesideProgram();

// `environment` (NAME=value strings) with the drive variables replaced by
// `drives` and `images`, so a child shares the program's drive mapping.
std::vector<std::string> environmentWithDrives(std::vector<std::string> environment,
                                               const std::map<char, std::filesystem::path>& drives,
                                               const std::map<char, dos::image::ImageSetting>& images = {});

}  // namespace kalventor
