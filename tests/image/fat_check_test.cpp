#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "image_fixture.h"
#include "platform/dos/dos_settings.h"
#include "platform/dos/file_services.h"
#include "host_files.h"

// Damaged volumes built by hand: a few bytes of a FAT written over a sound
// image. A write that touches the damage is refused and leaves every byte of
// the image as it was; reading goes on.
namespace kalventor::testing {
namespace {

std::string bytesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes(std::filesystem::file_size(file), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// A damaged image of one kind: CONFIG.SYS of several clusters and
// AUTOEXEC.BAT in the root, two files in DOS\, and the FAT at hand.
struct Damaged {
    TestImage image;
    int bits;
    std::string config = std::string(9000, 'c') + "\r\n";  // several clusters of any size here

    explicit Damaged(ImageKind kind)
        : image(kind), bits(kind == ImageKind::floppy ? 12 : kind == ImageKind::fat16Partition ? 16 : 32) {
        image.put("::/CONFIG.SYS", config);
        image.put("::/AUTOEXEC.BAT", "PATH C:\\DOS\r\n");
        image.makeDirectory("::/DOS");
        image.put("::/DOS/A.TXT", std::string(1500, 'a'));
        image.put("::/DOS/B.TXT", "B\r\n");
    }

    std::vector<std::uint32_t> chainOf(const std::string& name) const { return fatChainOf(image, name); }
    void setEntry(int copy, std::uint32_t cluster, std::uint32_t value) const {
        setFatEntry(image, bits, copy, cluster, value);
    }
    void setBoth(std::uint32_t cluster, std::uint32_t value) const {
        setEntry(0, cluster, value);
        setEntry(1, cluster, value);
    }
    std::uint32_t endOfChain() const { return bits == 12 ? 0xFFF : bits == 16 ? 0xFFFF : 0x0FFFFFFF; }
};

struct Damage {
    std::string name;
    std::function<void(const Damaged&)> make;
};

const std::vector<Damage> damages{
    {"a looping chain",
     [](const Damaged& d) {
         const auto chain = d.chainOf("::/CONFIG.SYS");
         d.setBoth(chain.back(), chain[1]);
     }},
    {"a cross-link with AUTOEXEC.BAT",
     [](const Damaged& d) { d.setBoth(d.chainOf("::/CONFIG.SYS").back(), d.chainOf("::/AUTOEXEC.BAT").front()); }},
    {"FATs that disagree on the file's chain",
     [](const Damaged& d) { d.setEntry(1, d.chainOf("::/CONFIG.SYS").front(), d.endOfChain()); }},
    // A reserved number past the last cluster, which the tools follow.
    {"a chain that leaves the volume",
     [](const Damaged& d) { d.setBoth(d.chainOf("::/CONFIG.SYS").back(), d.endOfChain() - 0xF); }},
};

DosSettings settingsFor(const TestImage& image, const TempDir& c) {
    DosSettings s;
    s.drives['C'] = c.path();
    s.images['D'] = image.setting;
    s.builtinInterpreter = KALVENTOR_COMMAND_PATH;
    s.searchPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    return s;
}

TEST(DamagedImage, AWriteThatTouchesTheDamageIsRefusedAndTheImageIsOnlyRead) {
    for (const auto kind : {ImageKind::floppy, ImageKind::fat16Partition, ImageKind::fat32Partition}) {
        for (const auto& damage : damages) {
            SCOPED_TRACE(kindName(kind) + ": " + damage.name);
            const Damaged d(kind);
            damage.make(d);
            ASSERT_NE(d.image.check(), "") << "fsck.fat sees the damage";
            const std::string before = bytesOf(d.image.file);
            TempDir c;
            writeFile(c / "NEW.TXT", "NEW\r\n");
            TextOutput output;
            FileServices files(settingsFor(d.image, c), output);

            EXPECT_EQ(failureOf([&] {
                          files.openForWriting("D:\\CONFIG.SYS");
                          files.writeLine("FILES=30");
                          files.close();
                      }),
                      75)
                << "the save";
            EXPECT_EQ(failureOf([&] { files.deleteFile("D:\\CONFIG.SYS"); }), 75) << "the Delete";
            files.runCommand("COPY C:\\NEW.TXT D:\\CONFIG.SYS");
            EXPECT_NE(output.text.find("Access denied - D:\\CONFIG.SYS"), std::string::npos) << output.text;
            const std::string notice = "the FAT of " + d.image.file.string() +
                                       (kind == ImageKind::fat32Partition ? ":2" : "") +
                                       " is damaged; run fsck.fat on it";
            EXPECT_NE(output.text.find(notice), std::string::npos) << output.text;
            EXPECT_EQ(files.takeNotices(), std::vector<std::string>{notice});
            EXPECT_EQ(bytesOf(d.image.file), before) << "not a byte of the image is written";

            // Reading stays: what the damage leaves alone reads whole.
            files.openForReading("D:\\AUTOEXEC.BAT");
            EXPECT_EQ(files.readLine(), "PATH C:\\DOS");
            files.close();
        }
    }
}

// Only what a write touches is checked: damage in another directory, or in
// a FAT sector the write leaves alone, does not stop it.
TEST(DamagedImage, DamageTheWriteDoesNotTouchLetsItThrough) {
    const Damaged d(ImageKind::floppy);
    d.setBoth(d.chainOf("::/DOS/A.TXT").back(), d.chainOf("::/DOS/B.TXT").front());
    d.setEntry(1, 2500, d.endOfChain());  // a free cluster far from the start
    TempDir c;
    TextOutput output;
    FileServices files(settingsFor(d.image, c), output);
    files.openForWriting("D:\\CONFIG.SYS");
    files.writeLine("FILES=30");
    files.close();
    EXPECT_EQ(d.image.get("::/CONFIG.SYS"), "FILES=30\r\n");
    files.deleteFile("D:\\AUTOEXEC.BAT");
    EXPECT_EQ(d.image.names(), (std::vector<std::string>{"CONFIG.SYS", "DOS"}));
    EXPECT_TRUE(files.takeNotices().empty());
    // The same damage is refused where it is touched.
    EXPECT_EQ(failureOf([&] { files.deleteFile("D:\\DOS\\B.TXT"); }), 75);
}

TEST(ShownChains, AreReadFromTheToolsLines) {
    const auto chains = dos::image::parseShownChains(
        "::/A.TXT <2-4> <9>\n::/DOS/Long Name.txt <11>\n::/EMPTY.TXT Root directory or empty file\n\n"
        "::/LOOP.TXT <5-6> <5>\nloop detected!\n");
    ASSERT_EQ(chains.size(), 4u);
    EXPECT_EQ(chains[0].clusters, (std::vector<std::uint32_t>{2, 3, 4, 9}));
    EXPECT_EQ(chains[1].name, "::/DOS/Long Name.txt");
    EXPECT_TRUE(chains[2].clusters.empty());
    EXPECT_EQ(chains[3].clusters, (std::vector<std::uint32_t>{5, 6, 5}));
}

}  // namespace
}  // namespace kalventor::testing
