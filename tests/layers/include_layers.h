#pragma once

#include <filesystem>
#include <istream>
#include <string>
#include <vector>

namespace kalventor::layers {

// The floors of a source tree, bottom first; each names the folders on it,
// as paths under the tree's root ("platform", "platform/dos"), "." for the
// files of the root itself.
using LayerTable = std::vector<std::vector<std::string>>;

// One floor a line, its folders separated by blanks; lines that are blank or
// start with '#' are skipped.
LayerTable readLayerTable(std::istream& text);

// Every way in which the quoted includes of the files under `root` break
// the table, one line each (empty: none):
//  - an include of a folder on a higher floor, or of another folder on the
//    same floor;
//  - files that include each other in a loop;
//  - a file in a folder that no floor holds (a folder's subfolders are on
//    its floor unless the table names them), or a folder named twice or not
//    there;
//  - an include that names no file (taken from the including file's folder,
//    then from the root, as the compiler looks for it).
// Only `#include "..."` lines are read; <...> names the system's.
std::vector<std::string> includeProblems(const std::filesystem::path& root, const LayerTable& table);

}  // namespace kalventor::layers
