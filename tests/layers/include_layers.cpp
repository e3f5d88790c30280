/*
 * Checks the quoted includes of a source tree against a table of floors and collects each breach
 * as a line of text. The table is first turned into a map from folder to floor; then the tree is
 * read into a graph of files and the files they include. One pass over the graph compares the
 * floors at both ends of each include, and a depth-first walk looks for loops. All steps append to
 * one shared list of problems, and paths relative to the root, with forward slashes, are the keys
 * that tie them together.
 */
#include "include_layers.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

namespace kalventor::layers {

namespace fs = std::filesystem;

namespace {

// Only files with these extensions, in exactly this case, are read for includes; a file with
// another one can still be the target of an include.
const std::set<std::string> sourceExtensions{".h", ".hpp", ".inc", ".cpp", ".cc"};

// Where each named folder stands: its floor (0 the ground) and its name.
struct Place {
    std::size_t floor;
    std::string folder;
};

// The includes of each source file, by path under the root ("view/frame.cpp").
using IncludeGraph = std::map<std::string, std::vector<std::string>>;

// Works on the text of the paths alone. Graph keys and resolved targets both come from here, so
// they can be compared as strings.
std::string under(const fs::path& root, const fs::path& path) { return path.lexically_relative(root).generic_string(); }

std::vector<std::string> quotedIncludes(const fs::path& file) {
    // The line must begin with the directive, apart from blanks, so one behind // is passed over
    // and "#  include" is found. The backslash before the last quote is needed: a bare )" there
    // would end the raw string.
    static const std::regex includeLine(R"(^\s*#\s*include\s*"([^"]+)\")");
    std::vector<std::string> names;
    std::ifstream in(file);
    std::smatch match;
    for (std::string line; std::getline(in, line);)
        if (std::regex_search(line, match, includeLine)) names.push_back(match[1]);
    return names;
}

// The file an include names: beside the including file first, then under the root.
std::optional<std::string> resolve(const fs::path& root, const std::string& file, const std::string& name) {
    // The including file's folder is tried first, so in view/ the name "frame.h" finds
    // view/frame.h before a frame.h at the root. Normalizing turns view/../app/run.h into
    // app/run.h, which gives each file a single key.
    for (const fs::path& base : {root / fs::path(file).parent_path(), root}) {
        const fs::path candidate = (base / name).lexically_normal();
        const std::string relative = under(root, candidate);
        // A path that climbs out of the root is no file of the tree, even if it exists on disk.
        if (relative.starts_with("..")) continue;
        if (fs::is_regular_file(candidate)) return relative;
    }
    return std::nullopt;
}

IncludeGraph readIncludes(const fs::path& root, std::vector<std::string>& problems) {
    IncludeGraph graph;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || !sourceExtensions.contains(entry.path().extension().string())) continue;
        // The bare lookup creates an empty entry, so files without includes are in the graph as
        // well.
        graph[under(root, entry.path())];
    }
    // Includes are read in a second pass over the sorted map, which makes the order of problems
    // independent of the order in which the directory is listed.
    for (auto& [file, includes] : graph) {
        for (const std::string& name : quotedIncludes(root / file)) {
            if (const auto target = resolve(root, file, name))
                includes.push_back(*target);
            else
                problems.push_back(file + " includes \"" + name + "\", which is no file of the tree");
        }
    }
    return graph;
}

std::map<std::string, Place> placesOf(const fs::path& root, const LayerTable& table, std::vector<std::string>& problems) {
    std::map<std::string, Place> places;
    for (std::size_t floor = 0; floor < table.size(); ++floor) {
        for (const std::string& folder : table[floor]) {
            // emplace leaves an existing entry alone, so a folder named twice keeps its first,
            // lower floor for the checks that follow.
            if (!places.emplace(folder, Place{floor, folder}).second)
                problems.push_back("the layer table names " + folder + " twice");
            if (!fs::is_directory(root / folder)) problems.push_back("the layer table names " + folder + ", which is no folder");
        }
    }
    return places;
}

// The named folder that holds `file`: its own, else the nearest one above it
// that the table names; "." holds the root's own files alone.
const Place* placeOf(const std::map<std::string, Place>& places, const std::string& file) {
    fs::path folder = fs::path(file).parent_path();
    // Files at the root match "." and nothing else does: a folder that the table leaves out ends
    // in nullptr below instead of falling back to the root's floor.
    if (folder.empty()) {
        const auto found = places.find(".");
        return found == places.end() ? nullptr : &found->second;
    }
    // For platform/dos/files.h this tries platform/dos and then platform, so the most specific
    // entry wins.
    for (; !folder.empty(); folder = folder.parent_path())
        if (const auto found = places.find(folder.generic_string()); found != places.end()) return &found->second;
    return nullptr;
}

// Floors are counted from 0 inside and from 1 in messages.
std::string describe(const Place& place) { return place.folder + " (floor " + std::to_string(place.floor + 1) + ")"; }

void checkFloors(const IncludeGraph& graph, const std::map<std::string, Place>& places, std::vector<std::string>& problems) {
    std::set<std::string> unplacedFolders;
    for (const auto& [file, includes] : graph) {
        const Place* from = placeOf(places, file);
        if (!from) {
            const std::string folder = fs::path(file).parent_path().generic_string();
            // A folder without a floor is reported once, with its first file as the example,
            // however many files it holds.
            if (unplacedFolders.insert(folder).second)
                problems.push_back(folder + " stands on no floor of the layer table (" + file + ")");
            continue;
        }
        for (const std::string& target : includes) {
            const Place* to = placeOf(places, target);
            // The named folders are compared, not the real ones: with only "platform" in the
            // table, platform/dos and platform count as one folder and may include each other
            // freely.
            if (!to || to->folder == from->folder || to->floor < from->floor) continue;
            if (to->floor > from->floor)
                problems.push_back(file + " includes " + target + ", up from " + describe(*from) + " to " + describe(*to));
            else
                problems.push_back(file + " includes " + target + ": " + from->folder + " and " + to->folder +
                                   " stand on one floor, and neither includes the other");
        }
    }
}

// Depth first; every include back to a file still being walked closes a loop.
class LoopFinder {
public:
    // Keeps references to both arguments, so they must outlive the finder.
    LoopFinder(const IncludeGraph& graph, std::vector<std::string>& problems) : graph_(graph), problems_(problems) {}

    void walkAll() {
        for (const auto& [file, includes] : graph_)
            if (!done_.contains(file)) walk(file);
    }

private:
    void walk(const std::string& file) {
        path_.push_back(file);
        for (const std::string& target : graph_.at(file)) {
            // A finished file has had everything reachable from it walked, so going in again would
            // only repeat its loops and cost time.
            if (done_.contains(target)) continue;
            // path_ holds the chain from the starting file to this one. If it is a.h, b.h and b.h
            // includes a.h, the match is at the front and the text becomes "a.h -> b.h -> a.h". A
            // file that includes itself is found the same way, being on the path already.
            const auto onPath = std::find(path_.begin(), path_.end(), target);
            if (onPath != path_.end()) {
                std::string loop;
                for (auto step = onPath; step != path_.end(); ++step) loop += *step + " -> ";
                problems_.push_back("files include each other in a loop: " + loop + target);
            } else if (graph_.contains(target)) {
                // Only keys of the graph are walked, which is what lets graph_.at above succeed
                // each time.
                walk(target);
            }
        }
        path_.pop_back();
        // Marked only after its includes are walked; done earlier, the check at the top of the
        // loop would skip the very include that closes a loop.
        done_.insert(file);
    }

    const IncludeGraph& graph_;
    std::vector<std::string>& problems_;
    std::vector<std::string> path_;
    std::set<std::string> done_;
};

}  // namespace

LayerTable readLayerTable(std::istream& text) {
    LayerTable table;
    for (std::string line; std::getline(text, line);) {
        std::istringstream words(line);
        std::vector<std::string> floor;
        for (std::string folder; words >> folder;) floor.push_back(folder);
        // Skipped lines take no floor number, so blank lines and comments can be added without
        // shifting the floors.
        if (!floor.empty() && !floor.front().starts_with('#')) table.push_back(floor);
    }
    return table;
}

// Problems come out in a fixed order: table, unresolved includes, floors, loops. A root that
// cannot be listed is not a problem line but a filesystem_error thrown to the caller.
std::vector<std::string> includeProblems(const fs::path& root, const LayerTable& table) {
    std::vector<std::string> problems;
    const std::map<std::string, Place> places = placesOf(root, table, problems);
    const IncludeGraph graph = readIncludes(root, problems);
    checkFloors(graph, places, problems);
    LoopFinder(graph, problems).walkAll();
    return problems;
}

}  // namespace kalventor::layers
