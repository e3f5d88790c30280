#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <map>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "host_files.h"
#include "image_fixture.h"
#include "platform/dos/dos_settings.h"
#include "platform/dos/file_services.h"
#include "platform/dos/image/image_access.h"

// A save on an image stopped at any step (a kill, a crash) is settled the
// next time the program reads that directory where it may write: the file is
// under its own name with its old or its new text, and nothing of that save
// is left.
namespace kalventor::testing {
namespace {

const std::string oldText = std::string(1500, 'o') + "\r\nFILES=30\r\n";
const std::string newText = "DEVICE=C:\\DOS\\HIMEM.SYS\r\n" + std::string(2500, 'n') + "\r\n";
const std::string journal = "CONFIG.SYS\r\n";

DosSettings settingsFor(const TestImage& image) {
    DosSettings s;
    s.images['D'] = image.setting;
    s.searchPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    return s;
}

// The text a load finds under `name`, or the code it fails with.
std::string loaded(FileServices& files, const std::string& name) {
    std::string text;
    const int code = failureOf([&] {
        files.openForReading(name);
        while (!files.atEndOfFile()) text += files.readLine() + "\r\n";
        files.close();
    });
    return code == 0 ? text : "<code " + std::to_string(code) + ">";
}

// What a save stopped at some step leaves in a directory, and what a load
// there finds afterwards.
struct Stopped {
    std::string name;
    std::map<std::string, std::string> entries;  // name -> text
    std::string found;                           // CONFIG.SYS's text after the load
    std::vector<std::string> kept = {};          // names that stay beside AUTOEXEC.BAT and CONFIG.SYS
};

TEST(InterruptedSave, TheNextLoadPutsTheFileBackUnderItsName) {
    const std::vector<Stopped> cases{
        {"after the journal was written", {{"CONFIG.SYS", oldText}, {"~KVJ0001.TMP", journal}}, oldText},
        {"while the new text was written",
         {{"CONFIG.SYS", oldText}, {"~KVN0001.TMP", newText.substr(0, 700)}, {"~KVJ0001.TMP", journal}},
         oldText},
        {"with the old text moved aside",
         {{"~KVN0001.TMP", newText}, {"~KVO0001.TMP", oldText}, {"~KVJ0001.TMP", journal}},
         oldText},
        {"after the new text took the name",
         {{"CONFIG.SYS", newText}, {"~KVO0001.TMP", oldText}, {"~KVJ0001.TMP", journal}},
         newText},
        {"a journal cut short", {{"CONFIG.SYS", oldText}, {"~KVJ0001.TMP", "CONFIG"}}, oldText},
        {"a new file before it took its name", {{"~KVN0001.TMP", newText}, {"~KVJ0001.TMP", journal}}, "<code 53>"},
        {"a file of a journal's name that is no journal",
         {{"CONFIG.SYS", oldText}, {"~KVJ0001.TMP", "NOT A JOURNAL\r\n"}, {"~KVO0001.TMP", newText}},
         oldText,
         {"~KVJ0001.TMP", "~KVO0001.TMP"}},
    };
    for (const std::string directory : {"", "DOS\\"}) {
        for (const auto& stopped : cases) {
            SCOPED_TRACE(directory + ": " + stopped.name);
            const TestImage image(ImageKind::floppy);
            const std::string onVolume = "::/" + (directory.empty() ? "" : std::string("DOS/"));
            if (!directory.empty()) image.makeDirectory("::/DOS");
            image.put(onVolume + "AUTOEXEC.BAT", "PATH C:\\DOS\r\n");
            for (const auto& [name, text] : stopped.entries) image.put(onVolume + name, text);
            TextOutput output;
            FileServices files(settingsFor(image), output);
            EXPECT_EQ(loaded(files, "D:\\" + directory + "CONFIG.SYS"), stopped.found);
            const bool made = stopped.found != "<code 53>";
            std::vector<std::string> names{"AUTOEXEC.BAT"};
            if (made) names.push_back("CONFIG.SYS");
            names.insert(names.end(), stopped.kept.begin(), stopped.kept.end());
            EXPECT_EQ(image.names(onVolume), names);
            EXPECT_EQ(image.check(), "");
        }
    }
}

// Settled only where this program may write: not by a drive that only looks
// (the boot check's), not on an image another process holds.
TEST(InterruptedSave, IsLeftAloneWhereTheDriveMayNotWrite) {
    const TestImage image(ImageKind::floppy);
    image.put("::/~KVN0001.TMP", newText);
    image.put("::/~KVO0001.TMP", oldText);
    image.put("::/~KVJ0001.TMP", journal);
    const std::vector<std::string> stopped{"~KVJ0001.TMP", "~KVN0001.TMP", "~KVO0001.TMP"};
    const auto config = dos::parseDosName("D:\\CONFIG.SYS", dos::NameKind::file);
    const dos::image::ImageDrive looking(image.setting, settingsFor(image).searchPath);
    dos::image::ImageFileKey key;
    struct stat status {};
    EXPECT_EQ(failureOf([&] { looking.openToRead(config, key, status); }), 53);
    EXPECT_EQ(image.names(), stopped);

    {
        const int held = ::open(image.file.c_str(), O_RDWR | O_CLOEXEC);
        struct flock whole {};
        whole.l_type = F_WRLCK;
        ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &whole), 0);
        TextOutput output;
        FileServices files(settingsFor(image), output);
        EXPECT_EQ(loaded(files, "D:\\CONFIG.SYS"), "<code 53>");
        EXPECT_EQ(image.names(), stopped);
        ::close(held);
        EXPECT_EQ(loaded(files, "D:\\CONFIG.SYS"), oldText) << "settled once the image is free";
    }
    EXPECT_EQ(image.names(), std::vector<std::string>{"CONFIG.SYS"});
}

pid_t startSaver(const TestImage& image) {
    std::vector<std::string> argv{IMAGE_SAVE_CHILD_PATH, image.file.string(), "save"};
    // The new text as lines, without their line ends.
    for (std::size_t start = 0; start < newText.size();) {
        const std::size_t end = newText.find("\r\n", start);
        argv.push_back(newText.substr(start, end - start));
        start = end + 2;
    }
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    return pid;
}

// A tool the saver started finishes its step after the saver is killed, and
// holds the image open for writing until then.
void waitTillTheImageIsFree(const TestImage& image) {
    struct stat status {};
    ASSERT_EQ(::stat(image.file.c_str(), &status), 0);
    for (int tries = 0; dos::image::openForWritingElsewhere(status); ++tries) {
        ASSERT_LT(tries, 3000) << "a tool still holds the image";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A hundred saves SIGKILLed at random moments, each followed by the next
// start's load.
TEST(InterruptedSave, AKillAtAnyMomentOfASaveLeavesTheFileUnderItsName) {
    const TestImage image(ImageKind::floppy);
    image.put("::/AUTOEXEC.BAT", "PATH C:\\DOS\r\n");
    // How long a whole save takes here, to spread the kills over.
    image.put("::/CONFIG.SYS", oldText);
    const auto start = std::chrono::steady_clock::now();
    const pid_t whole = startSaver(image);
    ASSERT_GT(whole, 0);
    int status = 0;
    ::waitpid(whole, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    ASSERT_EQ(image.get("::/CONFIG.SYS"), newText);

    std::mt19937 random(20261225);
    std::uniform_int_distribution<long> moment(0, span.count());
    int asOld = 0, asNew = 0, leftHalfDone = 0;
    constexpr int kills = 100;
    for (int kill = 0; kill < kills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        image.put("::/CONFIG.SYS", oldText);
        const pid_t saver = startSaver(image);
        ASSERT_GT(saver, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(saver, SIGKILL);
        ::waitpid(saver, &status, 0);
        waitTillTheImageIsFree(image);
        if (image.names() != std::vector<std::string>{"AUTOEXEC.BAT", "CONFIG.SYS"}) ++leftHalfDone;

        TextOutput output;
        FileServices files(settingsFor(image), output);
        const std::string text = loaded(files, "D:\\CONFIG.SYS");
        EXPECT_TRUE(text == oldText || text == newText) << text.substr(0, 40);
        (text == newText ? asNew : asOld) += 1;
        EXPECT_EQ(image.names(), (std::vector<std::string>{"AUTOEXEC.BAT", "CONFIG.SYS"}));
        EXPECT_EQ(image.check(), "");
        if (::testing::Test::HasFailure()) break;
    }
    std::cout << "kill test: " << kills << " kills over " << span.count() << " us: " << asOld << " old text, " << asNew
              << " new text, " << leftHalfDone << " left half done and settled by the next load\n";
    RecordProperty("halfDone", leftHalfDone);
}

}  // namespace
}  // namespace kalventor::testing
