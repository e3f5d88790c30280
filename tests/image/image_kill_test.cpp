#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "format_fixture.h"
#include "platform/dos/child_process.h"

namespace kalventor::testing {
namespace {

// Runs the saving process to its end; its output.
std::string runChild(const std::vector<std::string>& arguments, const std::filesystem::path& runtime) {
    std::vector<std::string> environment = dos::currentEnvironment();
    environment.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    std::vector<std::string> argv{IMAGE_SAVE_CHILD_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    dos::Child child;
    if (dos::spawnChild(IMAGE_SAVE_CHILD_PATH, argv, environment, dos::ChildInput::none, dos::ChildOutput::pipe, child) != 0)
        throw std::runtime_error("cannot start the saving process");
    std::string text;
    char buffer[512];
    for (ssize_t got; (got = ::read(child.output.get(), buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
    child.awaitEnd(std::chrono::seconds(60));
    return text;
}

// A process saving CONFIG.SYS on a qcow2 image is killed (SIGKILL) at a
// random moment of its save, a hundred times. Each time, once the services
// have started again (in the next process), no helper directory, mount or
// process of the killed one is left, the image is sound (leaked clusters are
// no damage), and the file holds the old text or the new one.
TEST(ImageFormatsKilled, LeaveTheOldOrTheNewTextAndNothingRunning) {
    TempDir runtime;
    TestImage image(ImageKind::floppy);
    image.put("::/CONFIG.SYS", "TEXT 0\r\n");
    const auto qcow2 = convertedImage(image.file, imageFormatCases()[2]);
    std::vector<std::string> environment = dos::currentEnvironment();
    environment.push_back("XDG_RUNTIME_DIR=" + runtime.path().string());

    // How long a whole save takes here, to spread the kills over it.
    const auto started = std::chrono::steady_clock::now();
    runChild({qcow2.string(), "save", "TEXT 0"}, runtime.path());
    const auto saveMicroseconds =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();

    std::mt19937 random(20261225);
    std::uniform_int_distribution<long> moment(0, saveMicroseconds);
    std::string old = "TEXT 0\n";
    for (int round = 1; round <= 100; ++round) {
        const std::string text = "TEXT " + std::to_string(round);
        dos::Child saver;
        ASSERT_EQ(dos::spawnChild(IMAGE_SAVE_CHILD_PATH, {IMAGE_SAVE_CHILD_PATH, qcow2.string(), "save", text}, environment,
                                  dos::ChildInput::none, dos::ChildOutput::discarded, saver),
                  0);
        ::usleep(static_cast<useconds_t>(moment(random)));
        ::kill(saver.pid(), SIGKILL);
        saver.awaitEnd(std::chrono::seconds(10));

        std::string now = runChild({qcow2.string(), "load"}, runtime.path());
        if (now == "error 53\n") {
            // Killed between the renames: the name is free and the old text
            // whole under its temporary name (the new one, maybe, too).
            convertBack(qcow2, imageFormatCases()[2], image.file);
            std::vector<std::string> texts;
            for (const auto& name : image.names()) texts.push_back(image.get("::/" + name));
            EXPECT_NE(std::find(texts.begin(), texts.end(), "TEXT " + old.substr(5, old.size() - 6) + "\r\n"), texts.end())
                << "round " << round;
            runChild({qcow2.string(), "save", text}, runtime.path());
            now = runChild({qcow2.string(), "load"}, runtime.path());
        }
        EXPECT_TRUE(now == old || now == text + "\n") << "round " << round << ": " << now;
        EXPECT_EQ(servedLeftIn(runtime.path()), std::vector<std::string>{}) << round;
        EXPECT_EQ(mountsBelow(runtime.path()), std::vector<std::string>{}) << round;
        EXPECT_EQ(processesMentioning(runtime.path().string()), std::vector<std::string>{}) << round;
        EXPECT_NE(imageCheck(qcow2, "qcow2"), 2) << round;
        if (::testing::Test::HasFailure()) break;
        old = now;
    }
}

}  // namespace
}  // namespace kalventor::testing
