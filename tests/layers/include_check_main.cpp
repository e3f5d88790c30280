// Holds the includes of a source tree to its layer table: prints every
// include that runs up a floor or across one, and every loop of includes,
// and fails if there is any.
//
//   kalventor-include-check SOURCE_ROOT LAYER_TABLE
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "include_layers.h"

int main(int argc, char** argv) {
    using namespace kalventor::layers;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SOURCE_ROOT LAYER_TABLE\n", argv[0]);
        return 2;
    }
    std::ifstream tableFile(argv[2]);
    if (!tableFile) {
        std::fprintf(stderr, "%s: cannot read the layer table %s\n", argv[0], argv[2]);
        return 2;
    }
    const LayerTable table = readLayerTable(tableFile);
    std::vector<std::string> problems;
    try {
        problems = includeProblems(argv[1], table);
    } catch (const std::filesystem::filesystem_error& error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
        return 2;
    }
    for (const std::string& problem : problems) std::fprintf(stderr, "%s\n", problem.c_str());
    if (!problems.empty()) {
        std::fprintf(stderr, "%zu include problem(s) against %s\n", problems.size(), argv[2]);
        return 1;
    }
    std::printf("the includes of %s keep to the %zu floors of %s\n", argv[1], table.size(), argv[2]);
    return 0;
}
