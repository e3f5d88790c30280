#pragma once

#include <string>
#include <vector>

// Lines for the user about drives that could not be used (a tool to install,
// an image no tool can open). They cannot go on the screen the program
// draws; they are shown on standard error once the terminal is the user's
// again.
namespace kalventor::dos::image {

// Keeps `line` for the end of the program; a line kept before is not kept
// again, so each is shown once however often the drive is tried.
void noteForUser(const std::string& line);

// The lines kept since the last call, in the order they came.
std::vector<std::string> takeNotesForUser();

}  // namespace kalventor::dos::image
