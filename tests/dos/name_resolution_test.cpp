#include <filesystem>

#include <gtest/gtest.h>

#include "dos_fixture.h"

namespace kalventor::testing {
namespace {

namespace fs = std::filesystem;

// A drive whose every file holds its own host path, so a read tells which
// file a name reached. The drive has an "etc/passwd" of its own: a name that
// tries to leave the drive for the host's /etc/passwd must land on that one,
// or on nothing, never on the host's.
struct NameFixture : DosFixture {
    TempDir other;  // drive D:
    void SetUp() override {
        for (const char* file : {"CONFIG.SYS", "Mixed.Txt", "Dir/Sub/FILE.TXT", "etc/passwd", "Abc", "aBC", "same",
                                 "SAME", "long name with spaces.text", "CAF\xC3\x89.TXT"})
            writeFile(drive / file, file);
        writeFile(other / "ON-D.TXT", "ON-D.TXT");
        fs::create_symlink("/etc", drive / "OUT");
        fs::create_symlink("../../../../../../etc/passwd", drive / "ESCAPE");
        fs::create_symlink("CONFIG.SYS", drive / "INSIDE");
        fs::create_symlink(other.path(), drive / "TO-D");
    }
    DosSettings settings() const {
        DosSettings s = DosFixture::settings();
        s.drives['D'] = other.path();
        s.drives['E'] = drive.path() / "no-such-directory";
        return s;
    }
};

struct ReadCase {
    std::string name;
    std::string reached;  // the host file read, or "" when the open fails
    int code = 0;
};

TEST_F(NameFixture, NamesReachFilesOnTheirDriveOrFail) {
    const std::vector<ReadCase> cases = {
        {"C:\\CONFIG.SYS", "CONFIG.SYS"},
        {"CONFIG.SYS", "CONFIG.SYS"},  // no drive: C:, from the root
        {"\\CONFIG.SYS", "CONFIG.SYS"},
        {"c:/config.sys", "CONFIG.SYS"},
        {"C:\\mixed.TXT", "Mixed.Txt"},
        {"dir\\SUB/file.txt", "Dir/Sub/FILE.TXT"},
        {"C:\\DIR\\..\\DIR\\.\\SUB\\FILE.TXT", "Dir/Sub/FILE.TXT"},
        {"same", "same"},  // the exact match first
        {"SAME", "SAME"},
        {"ABC", "Abc"},    // then one fixed choice: the first byte-wise
        {"abc", "Abc"},
        {"long name with spaces.text", "long name with spaces.text"},  // long names as given
        {"LONG NAME WITH SPACES.TEXT", "long name with spaces.text"},
        {"CAF\x90.TXT", "CAF\xC3\x89.TXT"},   // code page 437 E-acute is UTF-8 on the host
        {"caf\x90.txt", "CAF\xC3\x89.TXT"},   // only a-z fold
        {"caf\x82.txt", "", 53},              // e-acute is another letter, not a case of it
        {"D:\\ON-D.TXT", "ON-D.TXT"},
        {"d:on-d.txt", "ON-D.TXT"},
        {"INSIDE", "CONFIG.SYS"},             // a link inside the drive is followed
        {"TO-D\\ON-D.TXT", "", 76},            // a link to another drive's directory stays in C:
        // Nothing leaves the drive.
        {"C:\\..\\..\\..\\etc\\passwd", "etc/passwd"},
        {"/etc/passwd", "etc/passwd"},
        {"OUT\\passwd", "etc/passwd"},
        {"ESCAPE", "etc/passwd"},
        // Failures.
        {"", "", 52},
        {"NOFILE.TXT", "", 53},
        {"C:\\NODIR\\CONFIG.SYS", "", 76},
        {"C:\\CONFIG.SYS\\X", "", 76},
        {"Q:\\CONFIG.SYS", "", 76},   // an unmapped drive
        {"E:\\CONFIG.SYS", "", 71},   // a mapped drive whose directory is gone
        {"C:\\DIR", "", 75},          // a directory is not a file
        {"C:", "", 64},
        {"C:\\", "", 64},
        {"C:\\DIR\\", "", 64},
        {"..", "", 64},
        {"A\\\\B", "", 64},
        {"CONFIG.*", "", 64},
        {"CONFIG.SY?", "", 64},
        {"A+B", "", 64},
        {"A,B", "", 64},
        {"A;B", "", 64},
        {"A=B", "", 64},
        {"A<B", "", 64},
        {"A>B", "", 64},
        {"A|B", "", 64},
        {"A[B]", "", 64},
        {"A\"B", "", 64},
        {"C:X:Y", "", 64},
        {"1:CONFIG.SYS", "", 64},
        {"A\tB", "", 64},
        {"A\x01" "B", "", 64},
    };
    FileServices files(settings(), output);
    for (const auto& c : cases) {
        SCOPED_TRACE("name \"" + c.name + "\"");
        std::string content;
        const int code = codeOf([&] {
            files.openForReading(c.name);
            content = files.readLine();
            files.close();
        });
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(content, c.reached);
    }
}

struct WriteCase {
    std::string name;
    std::string written;  // the host file that now holds "NEW", or "" when it fails
    int code = 0;
};

TEST_F(NameFixture, WritingMakesUpperCaseNamesAndReplacesThroughLinks) {
    const std::vector<WriteCase> cases = {
        {"new.txt", "NEW.TXT"},
        {"dir\\sub\\new file.txt", "Dir/Sub/NEW FILE.TXT"},
        {"\xa0\x82.txt", "\xC3\xA1\xC3\xA9.TXT"},  // only a-z are raised
        {"mixed.txt", "Mixed.Txt"},                // an existing file keeps its name
        {"INSIDE", "CONFIG.SYS"},                  // the file a link names is replaced
        {"C:\\..\\..\\TOP.TXT", "TOP.TXT"},
        {"/tmp/EVIL", "", 76},
        {"OUT\\EVIL", "etc/EVIL"},  // the link to /etc leads to the drive's own etc
        {"ESCAPE", "etc/passwd"},
        {"C:\\NODIR\\X.TXT", "", 76},
        {"Q:X.TXT", "", 76},
        {"DIR", "", 75},
        {"X*.TXT", "", 64},
        {"", "", 52},
    };
    FileServices files(settings(), output);
    for (const auto& c : cases) {
        SCOPED_TRACE("name \"" + c.name + "\"");
        const int code = codeOf([&] {
            files.openForWriting(c.name);
            files.writeLine("NEW");
            files.close();
        });
        EXPECT_EQ(code, c.code);
        if (!c.written.empty()) {
            EXPECT_EQ(readFile(drive / c.written), "NEW\r\n");
        }
    }
    EXPECT_TRUE(fs::is_symlink(drive / "INSIDE")) << "the link stays a link";
    EXPECT_FALSE(fs::exists("/tmp/EVIL"));
    EXPECT_EQ(entriesOf(drive.path()).count("new.txt"), 0u);
}

TEST_F(NameFixture, AFileMadeOnTheHostMeanwhileIsFound) {
    FileServices files(settings(), output);
    EXPECT_EQ(codeOf([&] { files.openForReading("LATER.TXT"); }), 53);
    writeFile(drive / "later.txt", "made later\r\n");
    files.openForReading("LATER.TXT");
    EXPECT_EQ(files.readLine(), "made later");
}

}  // namespace
}  // namespace kalventor::testing
