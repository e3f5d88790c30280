// A started program gets only what it is given: its descriptors, its
// environment and the directory it is told to run in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/dos/child_process.h"
#include "temp_dir.h"

namespace kalventor::dos {
namespace {

std::string outputOf(Child& child) {
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = ::read(child.output.get(), buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

TEST(ChildProcess, RunsInTheDirectoryItIsGivenElseInOurs) {
    const testing::TempDir work;
    char ours[4096];
    ASSERT_NE(::getcwd(ours, sizeof ours), nullptr);
    const struct {
        std::filesystem::path directory;
        std::string expected;
    } cases[] = {{work.path(), work.path().string() + "\n"}, {{}, std::string(ours) + "\n"}};
    for (const auto& c : cases) {
        Child child;
        ASSERT_EQ(spawnChild("/bin/pwd", {"pwd"}, {}, ChildInput::none, ChildOutput::pipe, child, c.directory), 0);
        EXPECT_EQ(outputOf(child), c.expected) << c.directory;
        EXPECT_TRUE(child.awaitEnd(std::chrono::seconds(10)));
    }
}

}  // namespace
}  // namespace kalventor::dos
