#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "image_fixture.h"
#include "platform/dos/child_process.h"
#include "platform/dos/dos_name.h"
#include "platform/dos/host_calls.h"

namespace kalventor::testing {
namespace {

using dos::image::ImageDrive;

constexpr const char* oldText = "OLD CONFIG\r\n";
constexpr const char* newText = "NEW CONFIG\r\n";

std::string searchPath() { return std::getenv("PATH") ? std::getenv("PATH") : ""; }

// A tool's start during the commit, counted by tool: {"mren", 2} is the
// second rename.
struct ToolStart {
    std::string tool;
    int nth;
    friend bool operator==(const ToolStart&, const ToolStart&) = default;
};

// The host calls with the given starts of tools made to fail as a tool
// fails: `false` runs in the tool's place.
dos::HostCalls failingTools(const std::vector<ToolStart>& failing, std::map<std::string, int>& started) {
    dos::HostCalls calls = dos::realHostCallTable();
    calls.startTool = [&failing, &started](const dos::ChildStart& start, dos::Child& child) {
        const std::string tool = std::filesystem::path(start.program).filename();
        const ToolStart now{tool, ++started[tool]};
        if (std::find(failing.begin(), failing.end(), now) == failing.end()) return dos::startChild(start, child);
        dos::ChildStart instead = start;
        instead.program = "/bin/false";
        instead.arguments = {"false"};
        return dos::startChild(instead, child);
    };
    return calls;
}

struct StepFault {
    std::string name;
    std::vector<ToolStart> failing;
    bool replacing;
    int code;                         // what commit reports; 0: the save is done
    std::string underName;            // CONFIG.SYS's text afterwards
    std::vector<std::string> others;  // the texts under temporary names, in name order
};

// Failures at each step of a save: the old text or the new one survives
// whole, under the name or a temporary one, and the image stays sound.
TEST(ImageSave, AFailureAtAnyStepLeavesAWholeText) {
    const std::vector<StepFault> cases = {
        {"writing the temporary fails", {{"mcopy", 1}}, true, 57, oldText, {}},
        {"renaming the old file fails", {{"mren", 1}}, true, 57, oldText, {}},
        {"renaming the new file fails", {{"mren", 2}}, true, 57, oldText, {}},
        // Both texts whole under their temporaries, and the journal that
        // lets the next start put the old one back.
        {"renaming fails and so does putting back", {{"mren", 2}, {"mren", 3}}, true, 57, "<missing>",
         {"CONFIG.SYS\r\n", newText, oldText}},
        {"deleting the old text fails", {{"mdel", 1}}, true, 0, newText, {oldText}},
        {"a new file: writing fails", {{"mcopy", 1}}, false, 57, "<missing>", {}},
        {"a new file: renaming fails", {{"mren", 1}}, false, 57, "<missing>", {}},
    };
    const TestImage image(ImageKind::fat16Partition);
    for (const auto& fault : cases) {
        SCOPED_TRACE(fault.name);
        for (const auto& name : image.names()) must({"mdel", "-i", image.volumeArgument(), "::/" + name});
        if (fault.replacing) image.put("::/CONFIG.SYS", oldText);
        std::map<std::string, int> started;
        const dos::HostCalls calls = failingTools(fault.failing, started);
        const ImageDrive drive(image.setting, searchPath(), calls);
        auto writer = drive.startReplacing(dos::parseDosName("C:\\CONFIG.SYS", dos::NameKind::file));
        writer.write(newText);
        started.clear();  // the commit's starts are counted
        EXPECT_EQ(failureOf([&] { writer.commit(); }), fault.code);
        EXPECT_EQ(image.get("::/CONFIG.SYS"), fault.underName);
        std::vector<std::string> others;
        for (const auto& name : image.names())
            if (name != "CONFIG.SYS") others.push_back(image.get("::/" + name));
        EXPECT_EQ(others, fault.others);
        EXPECT_EQ(image.check(), "");
    }
}

// A file with a long name, saved by its short name, keeps both. Where the
// tools would give the long name another short name (a lower number freed
// since), the short name is kept: it is how DOS, and this program, reach the
// file.
TEST(ImageSave, AFileWithALongNameKeepsItAndItsShortName) {
    struct Case {
        const char* name;
        std::vector<std::string> made;     // long names put, in order
        std::vector<std::string> deleted;  // then deleted
        std::string saved;                 // the short name saved
        std::vector<std::string> after;    // namesWithLongNames afterwards
    };
    const std::vector<Case> cases = {
        {"its long name and short name", {"Long Name.txt"}, {}, "LONGNA~1.TXT", {"LONGNA~1.TXT=Long Name.txt"}},
        {"beside another of the same start", {"Long Name.txt", "Long Name 2.txt"}, {}, "LONGNA~2.TXT",
         {"LONGNA~1.TXT=Long Name.txt", "LONGNA~2.TXT=Long Name 2.txt"}},
        {"a name with blanks and an accent", {"Fichier de d\xC3\xA9marrage.bat"}, {}, "FICHIE~1.BAT",
         {"FICHIE~1.BAT=Fichier de d\xC3\xA9marrage.bat"}},
        {"a lower number freed since: the short name is kept", {"Long Name.txt", "Long Name 2.txt"}, {"Long Name.txt"},
         "LONGNA~2.TXT", {"LONGNA~2.TXT="}},
    };
    const TestImage image(ImageKind::floppy);
    const ImageDrive drive(image.setting, searchPath());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string directory : {"::/", "::/DOS/"}) {
            SCOPED_TRACE(directory);
            for (const auto& name : image.names()) must({"mdeltree", "-i", image.volumeArgument(), "::/" + name});
            if (directory != "::/") image.makeDirectory("::/DOS");
            for (const auto& name : c.made) image.put(directory + name, oldText);
            for (const auto& name : c.deleted) must({"mdel", "-i", image.volumeArgument(), directory + name});
            const std::string dosName = (directory == "::/" ? "C:\\" : "C:\\DOS\\") + c.saved;
            auto writer = drive.startReplacing(dos::parseDosName(dosName, dos::NameKind::file));
            writer.write(newText);
            writer.commit();
            EXPECT_EQ(image.get(directory + c.saved), newText);
            EXPECT_EQ(image.namesWithLongNames(directory), c.after);
            EXPECT_EQ(image.check(), "");
        }
    }
}

// The listing that tells the short name the long name was given fails: the
// new text is the file's already, under both its names, and the save is done.
TEST(ImageSave, AListingThatFailsAfterTheLongNameIsGivenLeavesTheSaveDone) {
    const TestImage image(ImageKind::floppy);
    image.put("::/Long Name.txt", oldText);
    std::map<std::string, int> started;
    const std::vector<ToolStart> failing = {{"mdir", 2}};
    const dos::HostCalls calls = failingTools(failing, started);
    const ImageDrive drive(image.setting, searchPath(), calls);
    auto writer = drive.startReplacing(dos::parseDosName("C:\\LONGNA~1.TXT", dos::NameKind::file));
    writer.write(newText);
    started.clear();
    EXPECT_EQ(failureOf([&] { writer.commit(); }), 0);
    EXPECT_EQ(started["mdir"], 2);
    EXPECT_EQ(image.get("::/Long Name.txt"), newText);
    EXPECT_EQ(image.namesWithLongNames(), std::vector<std::string>{"LONGNA~1.TXT=Long Name.txt"});
    EXPECT_EQ(image.check(), "");
}

TEST(ImageSave, AFileChangedSinceTheOpenIsLeftAsItIs) {
    const TestImage image(ImageKind::floppy);
    const ImageDrive drive(image.setting, searchPath());
    const auto name = dos::parseDosName("C:\\CONFIG.SYS", dos::NameKind::file);
    // Made by someone else after the open of a new name.
    auto creating = drive.startReplacing(name);
    image.put("::/CONFIG.SYS", oldText);
    creating.write(newText);
    EXPECT_EQ(failureOf([&] { creating.commit(); }), 70);
    // Made read-only after the open.
    auto replacing = drive.startReplacing(name);
    image.setAttributes("+r", "::/CONFIG.SYS");
    replacing.write(newText);
    EXPECT_EQ(failureOf([&] { replacing.commit(); }), 75);
    EXPECT_EQ(image.get("::/CONFIG.SYS"), oldText);
    EXPECT_EQ(image.names(), std::vector<std::string>{"CONFIG.SYS"});
}

TEST(ImageSave, AFullImageFailsAtTheFirstStepAndKeepsTheOldFile) {
    const TestImage image(ImageKind::floppy);
    image.put("::/CONFIG.SYS", oldText);
    image.put("::/FILLER.BIN", std::string(1400 * 1024, 'x'));
    const ImageDrive drive(image.setting, searchPath());
    auto writer = drive.startReplacing(dos::parseDosName("C:\\CONFIG.SYS", dos::NameKind::file));
    writer.write(std::string(100 * 1024, 'y'));
    EXPECT_EQ(failureOf([&] { writer.commit(); }), 61);
    EXPECT_EQ(image.get("::/CONFIG.SYS"), oldText);
    EXPECT_EQ(image.names(), (std::vector<std::string>{"CONFIG.SYS", "FILLER.BIN"}));
    EXPECT_EQ(image.check(), "");
}

TEST(ImageSetting, APartitionIsNamedAfterTheImagesPath) {
    TempDir directory;
    const auto disk = directory / "disk.img";
    TestImage::createEmpty(disk);
    TestImage::createEmpty(directory / "odd.img:2");
    using dos::image::ImageSetting;
    using dos::image::imageSettingOf;
    EXPECT_EQ(imageSettingOf(disk), (ImageSetting{disk, std::nullopt}));
    EXPECT_EQ(imageSettingOf(disk.string() + ":3"), (ImageSetting{disk, 3}));
    // A file whose own name ends in ":2" is that file.
    EXPECT_EQ(imageSettingOf(directory / "odd.img:2"), (ImageSetting{directory / "odd.img:2", std::nullopt}));
    // A partition the table lacks is still an image drive: one without its volume.
    EXPECT_EQ(imageSettingOf(disk.string() + ":12"), (ImageSetting{disk, 12}));
    for (const std::string& other : {disk.string() + ":", disk.string() + ":x", disk.string() + ":1234",
                                     directory.path().string(), (directory / "none.img:1").string()})
        EXPECT_FALSE(imageSettingOf(other)) << other;
    EXPECT_EQ(dos::image::imageSettingText({disk, 2}), disk.string() + ":2");
}

}  // namespace
}  // namespace kalventor::testing
