/*
 * Checks how DOS wildcard patterns match host file names, and what deleting through FileServices
 * removes, leaves or refuses. The pattern test calls the matcher directly with pairs of pattern
 * and name; the fixture tests fill a temporary drive C:, delete on it and compare the entries that
 * remain. Deletes within one test build on each other, so their order matters: each expected set
 * assumes what the earlier calls removed.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "dos_fixture.h"
#include "platform/dos/dos_name.h"

namespace kalventor::testing {
namespace {

struct PatternCase {
    std::string pattern;
    std::string name;
    bool matches;
};

TEST(DosPattern, MatchesAsDosMatchesEightThreeNames) {
    const std::vector<PatternCase> cases = {
        {"*.*", "CONFIG.SYS", true},     {"*.*", "README", true},         {"*.*", "a.long.name.txt", true},
        {"*", "README", true},           {"*", "CONFIG.SYS", false},      // no dot: no extension
        {"*.", "README", true},          {"*.", "CONFIG.SYS", false},     {"*.SYS", "config.sys", true},
        {"*.SYS", "CONFIG.SY", false},   {"*.SY", "CONFIG.SYS", false},   {"*.SY?", "CONFIG.SYS", true},
        {"*.SY?", "CONFIG.SY", true},    // ? also matches nothing at the end of its part
        {"?.TXT", "A.TXT", true},        {"?.TXT", "AB.TXT", false},      {"??.TXT", "A.TXT", true},
        {"A?C.TXT", "ABC.TXT", true},    {"A?C.TXT", "AC.TXT", false},    // but not in the middle
        {"A*Z.TXT", "ABC.TXT", true},    // * takes the rest of its part; what follows it is ignored
        {"AUTOEXEC.*", "AUTOEXEC.BAT", true}, {"AUTOEXEC.*", "AUTOEXEC", true}, {"AUTOEXEC.*", "AUTOEXE.BAT", false},
        {"*.TXT", "a.long.name.txt", true}, // the extension is after the last dot
        {"CONFIG.SYS", "CONFIG.SYS", true}, {"CONFIG.SYS", "CONFIG.SYSX", false},
        {"*.*", ".profile", true},       {"*", ".profile", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dos::matchesDosPattern(c.pattern, c.name), c.matches) << "pattern " << c.pattern << ", name " << c.name;
}

struct DeleteFixture : DosFixture {
    TempDir outside;
    void SetUp() override {
        // Each file holds its own relative path as text, so a later read shows whose content
        // survived. The mixed case and the extra dot in a.b.old make *.OLD ignore case and look
        // after the last dot.
        for (const char* file : {"CONFIG.SYS", "CONFIG.OLD", "AUTOEXEC.BAT", "Autoexec.old", "README", "a.b.old", "SUB/X.OLD"})
            writeFile(drive / file, file);
        std::filesystem::create_directories(drive / "DIR.OLD");
        writeFile(outside / "TARGET.OLD", "outside");
        std::filesystem::create_symlink(outside / "TARGET.OLD", drive / "LINK.OLD");
    }
    std::set<std::string> left() const { return entriesOf(drive.path()); }
};

TEST_F(DeleteFixture, WildcardsDeleteEveryMatchingFileAndNothingElse) {
    // Unlike LINK.OLD, this link leads to a file inside the drive, so *.OLD removes it.
    std::filesystem::create_symlink("CONFIG.SYS", drive / "IN.OLD");
    writeFile(drive / ".profile", "hidden");
    writeFile(drive / ".OLD", "hidden too");
    FileServices files(settings(), output);
    files.deleteFile("C:\\*.OLD");
    EXPECT_EQ(readFile(drive / "CONFIG.SYS"), "CONFIG.SYS") << "a link is removed, not what it names";
    EXPECT_EQ(left(), (std::set<std::string>{".OLD", ".profile", "AUTOEXEC.BAT", "CONFIG.SYS", "DIR.OLD", "LINK.OLD", "README", "SUB"}))
        << "files only, not the directory; a link out of the drive leads to nothing there and stays";
    EXPECT_EQ(readFile(outside / "TARGET.OLD"), "outside");
    EXPECT_EQ(readFile(drive / "SUB/X.OLD"), "SUB/X.OLD") << "not in subdirectories";
    // Without a dot the pattern takes only names that have no extension: README goes, while
    // CONFIG.SYS stays and the directory SUB is no file.
    files.deleteFile("*");
    EXPECT_EQ(left(), (std::set<std::string>{".OLD", ".profile", "AUTOEXEC.BAT", "CONFIG.SYS", "DIR.OLD", "LINK.OLD", "SUB"}));
    files.deleteFile("sub\\*.*");
    EXPECT_EQ(entriesOf(drive / "SUB"), std::set<std::string>{});
    // DIR.OLD, LINK.OLD and .OLD still carry the extension, but a directory, a link out of the
    // drive and a hidden file do not count as matches.
    EXPECT_EQ(codeOf([&] { files.deleteFile("*.OLD"); }), 53) << "nothing left to match";
    EXPECT_EQ(left().count(".profile") + left().count(".OLD"), 2u)
        << "a pattern passes over the host's hidden files";
    files.deleteFile(".profile");
    EXPECT_EQ(left().count(".profile"), 0u) << "named exactly, a hidden file goes";
}

TEST_F(DeleteFixture, ANameWithoutWildcardsDeletesThatOneFile) {
    FileServices files(settings(), output);
    files.deleteFile("c:\\autoexec.OLD");
    EXPECT_EQ(left().count("Autoexec.old"), 0u);
    EXPECT_EQ(left().count("AUTOEXEC.BAT"), 1u);
    struct Case {
        std::string name;
        int code;
    };
    // A directory named as a file gives 53 like a missing file, a missing directory or unknown
    // drive gives 76, and a wildcard in the directory part gives 64.
    const std::vector<Case> failures = {
        {"NOFILE.TXT", 53}, {"DIR.OLD", 53}, {"C:\\NODIR\\*.*", 76}, {"Q:\\*.*", 76},
        {"", 52},           {"A+B", 64},     {"SUB*\\X.OLD", 64},    {"C:\\", 64},
    };
    for (const auto& c : failures) EXPECT_EQ(codeOf([&] { files.deleteFile(c.name); }), c.code) << "name " << c.name;
}

TEST_F(DeleteFixture, AReadOnlyFileOrTheOpenFileIsRefusedWhileTheRestGo) {
    ::chmod((drive / "CONFIG.OLD").c_str(), 0444);
    FileServices files(settings(), output);
    // The host would let a file of mode 0444 be unlinked from a writable directory, so this
    // refusal does not come from the host's own permission check.
    EXPECT_EQ(codeOf([&] { files.deleteFile("CONFIG.OLD"); }), 75);
    files.openForReading("README");
    EXPECT_EQ(codeOf([&] { files.deleteFile("readme"); }), 55);
    EXPECT_EQ(codeOf([&] { files.deleteFile("*.*"); }), 75) << "the first refusal is the one reported";
    EXPECT_EQ(left(), (std::set<std::string>{"CONFIG.OLD", "DIR.OLD", "LINK.OLD", "README", "SUB"}));
    // The refused deletes must leave the open file readable from its first line; once it is
    // closed, the same delete succeeds.
    EXPECT_EQ(files.readLine(), "README");
    files.close();
    files.deleteFile("README");
    EXPECT_EQ(left().count("README"), 0u);
}

}  // namespace
}  // namespace kalventor::testing
