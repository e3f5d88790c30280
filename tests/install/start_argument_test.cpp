// `kalventor ARGUMENT`: which drive becomes C: and which document is loaded,
// over real directories, real images and real files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <variant>

#include "case_names.h"
#include "host_files.h"
#include "image_fixture.h"
#include "start_argument.h"
#include "temp_dir.h"

namespace kalventor {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::writeFile;

// The work directory: c/ is the drive of KALVENTOR_DRIVE_C (when the case
// says it is set; else the working directory, w/, is C:), other/ lies outside
// it, and the images beside them.
struct Work {
    // The order of the members matters: root is computed from dir, so dir must be declared, and
    // thus built, before it. The canonical path has no symbolic links, so that it can match the
    // start of paths that were resolved on the way.
    TempDir dir;
    testing::TestImage floppy{testing::ImageKind::floppy};
    testing::TestImage disk{testing::ImageKind::fat16Partition};
    fs::path root = fs::canonical(dir.path());

    Work() {
        writeFile(root / "c/CONFIG.SYS", "FILES=30\r\n");
        writeFile(root / "c/DOS/notes.txt", "hello\r\n");
        writeFile(root / "c/odd?dir/a.bat", "\r\n");
        // Below the drive's root this path has 40 + 1 + 24 = 65 characters, over the 48 that fit
        // after "C:\", while the file name alone, with 24, does fit.
        writeFile(root / ("c/" + std::string(40, 'l') + "/" + std::string(20, 'm') + ".bat"), "\r\n");
        writeFile(root / "other/run.bat", "echo\r\n");
        // These two have an image's extension but hold only the letter x or zero bytes, for the
        // cases where content has to decide and not the name.
        writeFile(root / "other/text.img", std::string(2048, 'x'));
        writeFile(root / "other/zeros.img", std::string(4096, '\0'));
        fs::copy_file(floppy.file, root / "floppy.img");
        fs::copy_file(disk.file, root / "disk.img");
        // The same floppy in another container format, so a difference between the two cases can
        // only come from the format. This needs qemu-img on the machine that runs the tests.
        testing::must({"qemu-img", "convert", "-O", "qcow2", (root / "floppy.img").string(), (root / "floppy.qcow2").string()});
        fs::create_directory(root / "w");
    }

    // Paths of the work directory as the cases write them: "W/c".
    std::string shown(const fs::path& path) const {
        std::string text = path.string();
        const std::string prefix = root.string();
        // Every occurrence is replaced, since a message may hold the path anywhere. The search
        // goes on at at + 1, just behind the one-character "W".
        for (auto at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1))
            text.replace(at, prefix.size(), "W");
        return text;
    }

    // Flattens either outcome into one line, so that a case can state drive, document or refusal
    // as a single string and a mismatch shows all of it.
    std::string describe(const std::variant<StartingPoint, StartRefusal>& result) const {
        if (const auto* refusal = std::get_if<StartRefusal>(&result)) return "refused: " + shown(refusal->message);
        const StartingPoint& start = std::get<StartingPoint>(result);
        std::string text;
        if (const auto image = start.settings.images.find('C'); image != start.settings.images.end())
            text = "C: image " + shown(dos::image::imageSettingText(image->second));
        else
            text = "C: " + shown(start.settings.drives.at('C'));
        // Drives and images are separate maps, so C: could stand in both. The test presets a
        // directory for C:, and an image that was added without removing it would give 1 + 1 = 2
        // and spoil the expected text.
        if (start.settings.drives.count('C') + start.settings.images.count('C') != 1) text += " (twice)";
        if (start.document) text += ", load " + *start.document;
        return text;
    }
};

struct ArgumentCase {
    std::string name;
    std::string argument;  // "W/" stands for the work directory
    // True makes c/ the drive C: and false makes it w/; the same flag is passed on to
    // startingPointOf, as the settings hold a directory for C: either way.
    bool driveCIsSet;
    std::string expected;
};

// Lets GoogleTest show the case's name and argument when it fails.
void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.name << ": " << c.argument; }

class Argument : public ::testing::TestWithParam<ArgumentCase> {};

// Each case builds its own work directory, so none can see files or settings left by another.
TEST_P(Argument, GivesItsDriveAndDocument) {
    const Work work;
    const ArgumentCase& c = GetParam();
    DosSettings settings;
    settings.drives['C'] = work.root / (c.driveCIsSet ? "c" : "w");
    settings.drives['D'] = work.root / "other";
    std::string argument = c.argument;
    // substr(1) drops the W but keeps the slash: "W/other" becomes the root followed by "/other".
    // DOS names such as "d:run.bat" pass unchanged.
    if (argument.starts_with("W/")) argument = work.root.string() + argument.substr(1);
    const auto result = startingPointOf(argument, settings, c.driveCIsSet);
    EXPECT_EQ(work.describe(result), c.expected);
    if (const auto* start = std::get_if<StartingPoint>(&result)) {
        // Choosing a new C: must replace that one entry and leave the rest of the settings alone.
        EXPECT_EQ(start->settings.drives.at('D'), work.root / "other") << "the other drives stay";
    }
}

// A file under a C: that was set keeps that drive and is named by its path below it; otherwise its
// own directory becomes C:. The same happens inside C: when the path cannot be written in DOS
// terms, as with odd?dir or the 65-character path, so only the file name has to fit. Its limit is
// tested on both sides: 48 letters load, 49 are refused. A DOS name has its ".." resolved and its
// slashes turned, but keeps its case: c:/dos/../config.sys gives C:\config.sys.
INSTANTIATE_TEST_SUITE_P(
    StartArgument, Argument,
    ::testing::Values(
        // Drives.
        ArgumentCase{"a directory", "W/other", true, "C: W/other"},
        ArgumentCase{"a directory through ..", "W/other/../c/DOS/", false, "C: W/other/../c/DOS/"},
        ArgumentCase{"a floppy image", "W/floppy.img", true, "C: image W/floppy.img"},
        ArgumentCase{"a partition of a hard-disk image", "W/disk.img:2", true, "C: image W/disk.img:2"},
        ArgumentCase{"a qcow2 image", "W/floppy.qcow2", false, "C: image W/floppy.qcow2"},
        // Files that only look like images are documents.
        ArgumentCase{"text named .img", "W/other/text.img", false, "C: W/other, load C:\\text.img"},
        ArgumentCase{"zeros named .img", "W/other/zeros.img", false, "C: W/other, load C:\\zeros.img"},
        ArgumentCase{"a text file with a partition number", "W/other/run.bat:2", false,
                     "refused: not a name DOS can hold (a character DOS refuses or has not): W/other/run.bat:2"},
        // Documents.
        ArgumentCase{"a file inside KALVENTOR_DRIVE_C", "W/c/DOS/notes.txt", true, "C: W/c, load C:\\DOS\\notes.txt"},
        ArgumentCase{"the same file without KALVENTOR_DRIVE_C", "W/c/DOS/notes.txt", false,
                     "C: W/c/DOS, load C:\\notes.txt"},
        ArgumentCase{"a file outside KALVENTOR_DRIVE_C", "W/other/run.bat", true, "C: W/other, load C:\\run.bat"},
        ArgumentCase{"CONFIG.SYS at the root of KALVENTOR_DRIVE_C", "W/c/CONFIG.SYS", true, "C: W/c, load C:\\CONFIG.SYS"},
        ArgumentCase{"CONFIG.SYS through a path that leaves and re-enters C:", "W/other/../c/./CONFIG.SYS", true,
                     "C: W/c, load C:\\CONFIG.SYS"},
        ArgumentCase{"a file that does not exist yet", "W/c/DOS/new.bat", true, "C: W/c, load C:\\DOS\\new.bat"},
        ArgumentCase{"a DOS name", "C:\\CONFIG.SYS", true, "C: W/c, load C:\\CONFIG.SYS"},
        ArgumentCase{"a DOS name on another drive", "d:run.bat", true, "C: W/c, load D:\\run.bat"},
        ArgumentCase{"a DOS name written another way", "c:/dos/../config.sys", true, "C: W/c, load C:\\config.sys"},
        // Names DOS cannot hold.
        ArgumentCase{"a directory of C: that DOS cannot name", "W/c/odd?dir/a.bat", true, "C: W/c/odd?dir, load C:\\a.bat"},
        ArgumentCase{"a path on C: longer than the field", "W/c/" + std::string(40, 'l') + "/" + std::string(20, 'm') + ".bat",
                     true, "C: W/c/" + std::string(40, 'l') + ", load C:\\" + std::string(20, 'm') + ".bat"},
        ArgumentCase{"a file name DOS refuses", "W/other/x?y.txt", true,
                     "refused: not a name DOS can hold (a character DOS refuses or has not): W/other/x?y.txt"},
        ArgumentCase{"a backslash in a host name", "W/other/a\\b.txt", true,
                     "refused: not a name DOS can hold (a character DOS refuses or has not): W/other/a\\b.txt"},
        ArgumentCase{"a character outside code page 437", "W/other/\xe2\x82\xac.txt", true,
                     "refused: not a name DOS can hold (a character DOS refuses or has not): W/other/\xe2\x82\xac.txt"},
        ArgumentCase{"a file name longer than the field", "W/other/" + std::string(49, 'n'), true,
                     "refused: too long for a DOS name (C:\\ and at most 48 characters): W/other/" + std::string(49, 'n')},
        ArgumentCase{"the longest file name", "W/other/" + std::string(48, 'n'), true,
                     "C: W/other, load C:\\" + std::string(48, 'n')},
        ArgumentCase{"a DOS name DOS refuses", "C:\\A|B", true, "refused: not a DOS file name: C:\\A|B"},
        // Directories that are not there.
        ArgumentCase{"a missing directory", "W/gone/x.txt", true, "refused: no such directory: W/gone"},
        ArgumentCase{"a missing directory with a slash", "W/gone/", true, "refused: no such directory: W/gone"},
        ArgumentCase{"a file as a directory", "W/other/run.bat/x", true, "refused: no such directory: W/other/run.bat"}),
    testing::CaseName{});

}  // namespace
}  // namespace kalventor
