// The check that holds the includes of src/ to its layer table, on small
// trees of its own: each way of breaking the table is found and named, and
// a tree that keeps to it passes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "include_layers.h"
#include "temp_dir.h"

namespace kalventor {
namespace {

using layers::includeProblems;
using layers::readLayerTable;
using testing::TempDir;

// A file of the tree and what it holds.
using TreeFile = std::pair<std::string, std::string>;

// The program in small: a platform with a subfolder, the state, the view, two
// neighbours, the top floor and main at the root; every include runs down.
const std::vector<TreeFile> soundTree{
    {"platform/console.h", ""},
    {"platform/dos/files.h", "#include \"platform/console.h\"\n"},
    {"program/program.h", "#include \"platform/dos/files.h\"\n"},
    {"view/frame.h", "#include \"program/program.h\"\n#include <vector>\n"},
    {"view/frame.cpp", "#include \"view/frame.h\"\n#include \"frame.h\"\n"},
    {"edit/edit_loop.cpp", "#include \"view/frame.h\"\n"},
    {"commands/save.cpp", "#  include \"view/frame.h\"\n// #include \"app/run.h\"\n"},
    {"app/run.h", ""},
    {"app/run.cpp", "#include \"app/run.h\"\n#include \"commands/save.h\"\n#include \"edit/edit_loop.h\"\n"},
    {"commands/save.h", ""},
    {"edit/edit_loop.h", ""},
    {"main.cpp", "#include \"app/run.h\"\n#include \"program/program.h\"\n"},
};

const std::string soundTable =
    "# bottom first\n"
    "platform\n"
    "program\n"
    "\n"
    "view\n"
    "edit commands\n"
    "app\n"
    ".\n";

std::vector<std::string> problemsOf(const std::vector<TreeFile>& files, const std::string& table) {
    TempDir root;
    for (const auto& [path, text] : files) {
        std::filesystem::create_directories((root.path() / path).parent_path());
        std::ofstream(root.path() / path) << text;
    }
    std::istringstream tableText(table);
    return includeProblems(root.path(), readLayerTable(tableText));
}

std::vector<TreeFile> soundTreeWith(const std::vector<TreeFile>& more) {
    std::vector<TreeFile> files = soundTree;
    files.insert(files.end(), more.begin(), more.end());
    return files;
}

TEST(IncludeLayers, ATreeThatKeepsToItsTableHasNoProblem) {
    EXPECT_EQ(problemsOf(soundTree, soundTable), std::vector<std::string>{});
}

TEST(IncludeLayers, EachWayOfBreakingTheTableIsNamed) {
    struct Case {
        const char* title;
        std::vector<TreeFile> more;
        std::vector<std::string> problems;
    };
    const Case cases[] = {
        {"an include up a floor",
         {{"view/menus.cpp", "#include \"app/run.h\"\n"}},
         {"view/menus.cpp includes app/run.h, up from view (floor 3) to app (floor 5)"}},
        {"a platform subfolder that reaches the state",
         {{"platform/dos/state.cpp", "#include \"program/program.h\"\n"}},
         {"platform/dos/state.cpp includes program/program.h, up from platform (floor 1) to program (floor 2)"}},
        {"an include across to a neighbour",
         {{"edit/field.cpp", "#include \"commands/save.h\"\n"}},
         {"edit/field.cpp includes commands/save.h: edit and commands stand on one floor, and neither includes the "
          "other"}},
        {"a folder of the tree up to main",
         {{"app/start.cpp", "#include \"main.h\"\n"}, {"main.h", ""}},
         {"app/start.cpp includes main.h, up from app (floor 5) to . (floor 6)"}},
        {"two files in a loop",
         {{"view/a.h", "#include \"view/b.h\"\n"}, {"view/b.h", "#include \"a.h\"\n"}},
         {"files include each other in a loop: view/a.h -> view/b.h -> view/a.h"}},
        {"a file that includes itself",
         {{"program/self.h", "#include \"program/self.h\"\n"}},
         {"files include each other in a loop: program/self.h -> program/self.h"}},
        {"a folder on no floor",
         {{"check/rules.cpp", "#include \"platform/console.h\"\n"}},
         {"check stands on no floor of the layer table (check/rules.cpp)"}},
        {"an include that names no file",
         {{"view/box.cpp", "#include \"view/gone.h\"\n"}},
         {"view/box.cpp includes \"view/gone.h\", which is no file of the tree"}},
    };
    for (const Case& c : cases) EXPECT_EQ(problemsOf(soundTreeWith(c.more), soundTable), c.problems) << c.title;
}

TEST(IncludeLayers, ATableThatNamesAFolderTwiceOrOneThatIsNotThereIsAProblem) {
    EXPECT_EQ(problemsOf(soundTree, soundTable + "view\nboot\n"),
              (std::vector<std::string>{"the layer table names view twice",
                                        "the layer table names boot, which is no folder"}));
}

// A folder for a new job comes in with one line of the table, and from then
// on is held to its floor like the rest.
TEST(IncludeLayers, ANewFolderTakesItsFloorWithOneLine) {
    const std::string table = "platform\ncheck\nprogram\nview\nedit commands\napp\n.\n";
    const std::vector<TreeFile> withCheck =
        soundTreeWith({{"check/rules.h", "#include \"platform/console.h\"\n"},
                       {"commands/boot.cpp", "#include \"check/rules.h\"\n"}});
    EXPECT_EQ(problemsOf(withCheck, table), std::vector<std::string>{});

    const std::vector<TreeFile> reachingUp = soundTreeWith({{"check/rules.h", "#include \"program/program.h\"\n"}});
    EXPECT_EQ(problemsOf(reachingUp, table),
              std::vector<std::string>{"check/rules.h includes program/program.h, up from check (floor 2) to program (floor 3)"});
}

}  // namespace
}  // namespace kalventor
