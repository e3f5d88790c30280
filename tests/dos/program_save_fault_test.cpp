// A save that the host refuses, seen from the whole program: the edits stay
// in memory and marked unsaved, and the old file stays as it was.
#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dos_fixture.h"
#include "host_call_faults.h"
#include "platform/keys.h"
#include "program_harness.h"
#include "screen_text.h"

namespace kalventor::testing {
namespace {

TEST(ProgramSaveFault, ARefusedRenameKeepsTheEditsInMemoryAndTheOldFileWhole) {
    HostCallFaults faults;
    // Only a save renames: the load before it goes through.
    faults.before = [](std::string_view call) { return call == "renameat" ? EIO : 0; };
    ProgramHarness harness(faults.calls);
    writeFile(harness.driveC / "A.BAT", "ECHO ONE\r\n");
    const std::vector<std::string> keys = std::vector<std::string>{"f", "o"} + typed("A.BAT") +
                                          std::vector<std::string>{keys::enter, "e", "X", keys::escape, "s", "c"};
    harness.pastTitleScreen().type(keys);
    ASSERT_FALSE(harness.run());
    EXPECT_GE(faults.count("renameat"), 1) << "the save reached its rename";
    EXPECT_EQ(readFile(harness.driveC / "A.BAT"), "ECHO ONE\r\n");
    EXPECT_EQ(entriesOf(harness.driveC.path()), std::set<std::string>{"A.BAT"}) << "no temporary left";
    EXPECT_TRUE(harness.program.state.modified);
    // The edited text is still on the screen, under the write error's notice.
    EXPECT_EQ(trimmedRow(harness.screen(), 3), "XCHO ONE") << harness.dump();
    EXPECT_EQ(trimmedRow(harness.screen(), 11), std::string(29, ' ') + "UNABLE TO WRITE FILE TO DISK..");
}

}  // namespace
}  // namespace kalventor::testing
