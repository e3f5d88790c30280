#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kalventor::screenshot {

// Plays a key script (key_script.h) to a whole program from its start-up, on
// the in-memory console, with `driveC` as drive C: and `interpreter` as its
// command interpreter. Returns the pictures written into `pictures`, in order.
// Throws ScriptError, ExpectationFailed or PngError when the script cannot
// be read, the screen does not show what it expects, or a picture cannot be
// written; std::runtime_error when the program ends with a failure.
std::vector<std::filesystem::path> playScript(const std::string& script, const std::filesystem::path& driveC,
                                              const std::filesystem::path& interpreter,
                                              const std::filesystem::path& pictures);

}  // namespace kalventor::screenshot
