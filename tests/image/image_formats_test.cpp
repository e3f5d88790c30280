/*
 * Exercises a DOS drive C: kept in a disk image of some other format than raw, reached through
 * FileServices. A test builds a small FAT disk, converts it, hands the result to the services as
 * C:, and compares error numbers, texts and image bytes with what it expects. FormatDrive supplies
 * the shared output, the settings and the load, save and copy steps. The services live in an inner
 * scope wherever leftovers or image bytes are examined, because their helpers must have ended by
 * then.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "format_fixture.h"
#include "host_files.h"
#include "platform/dos/child_process.h"
#include "platform/dos/dos_settings.h"
#include "platform/dos/file_services.h"
#include "platform/dos/image/image_notices.h"

namespace kalventor::testing {
namespace {

// The helpers' directories go below a runtime directory of the test's own,
// so that what is left there is this test's.
struct FormatDrive {
    TempDir runtime;
    TextOutput output;

    // The variable belongs to the whole process and is overwritten each time, so a FormatDrive has
    // to exist before the FileServices whose helpers should use its directory.
    FormatDrive() { ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1); }

    // The default search path is read from the environment at each call. Passing an empty
    // directory instead makes the image tools impossible to find. The image entry's second member
    // stays empty for floppies and partitioned disks alike, so finding the volume is left to the
    // services.
    DosSettings settings(const std::filesystem::path& image, const std::string& searchPath = std::getenv("PATH")) {
        DosSettings s;
        s.images['C'] = {image, std::nullopt};
        s.builtinInterpreter = KALVENTOR_COMMAND_PATH;
        s.searchPath = searchPath;
        return s;
    }

    // Clearing first keeps text of earlier commands out of the result. The services must have been
    // built on this same output, or nothing arrives here.
    std::string copy(FileServices& files, const std::string& line) {
        output.text.clear();
        files.runCommand(line);
        return output.text;
    }

    // Line ends come back as a bare \n whatever the disk holds: "FILES=30\r\n" in the image is
    // returned as "FILES=30\n". An empty file gives an empty string.
    std::string load(FileServices& files, const std::string& name) {
        files.openForReading(name);
        std::string text;
        while (!files.atEndOfFile()) text += files.readLine() + "\n";
        files.close();
        return text;
    }

    // A refusal may surface at the open, a write or the close, so callers expecting one wrap the
    // whole call in failureOf. Each line is stored with \r\n after it.
    void save(FileServices& files, const std::string& name, const std::vector<std::string>& lines) {
        files.openForWriting(name);
        for (const auto& line : lines) files.writeLine(line);
        files.close();
    }

    // Nothing of the helpers is left: no directory, no mount, no process.
    void expectNothingLeft(const std::filesystem::path& image) {
        EXPECT_EQ(servedLeftIn(runtime.path()), std::vector<std::string>{});
        EXPECT_EQ(mountsBelow(runtime.path()), std::vector<std::string>{});
        // Processes are searched for by both paths, since a helper's command line may name one
        // without the other.
        EXPECT_EQ(processesMentioning(runtime.path().string()), std::vector<std::string>{});
        EXPECT_EQ(processesMentioning(image.string()), std::vector<std::string>{});
    }
};

std::string bytesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The last 512 bytes: a VHD's footer.
std::string footerOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // On a file shorter than 512 bytes the seek fails, the read then does nothing, and the result
    // is 512 zero bytes.
    in.seekg(-512, std::ios::end);
    std::string bytes(512, '\0');
    in.read(bytes.data(), 512);
    return bytes;
}

class ImageFormats : public ::testing::TestWithParam<std::tuple<ImageFormatCase, ImageKind>>, public FormatDrive {};

// Load, edit, save, the backup's COPY and Delete, each through the file
// services on the converted image; then the image, converted back, holds a
// sound volume with exactly those files, and the tools find the image itself
// sound. An overlay's base is untouched; a fixed VHD's footer too.
TEST_P(ImageFormats, AreDrivesLikeARawImage) {
    const auto& [format, kind] = GetParam();
    TestImage image(kind);
    image.put("::/CONFIG.SYS", "FILES=30\r\n");
    image.put("::/OLD.TXT", "old\r\n");
    const auto converted = convertedImage(image.file, format);
    // Taken before the services open the image, as the comparison needs the untouched base.
    const std::string base = format.overlay ? bytesOf(image.directory / (format.name + ".base")) : "";
    const std::string footer = footerOf(converted);
    {
        FileServices files(settings(converted), output);
        EXPECT_EQ(load(files, "C:\\CONFIG.SYS"), "FILES=30\n");
        // Copied before the save, so CONFIG.BAK must end up with the old text and CONFIG.SYS with
        // the new.
        EXPECT_NE(copy(files, "COPY C:\\CONFIG.SYS C:\\CONFIG.BAK").find("1 file(s) copied"), std::string::npos);
        save(files, "C:\\CONFIG.SYS", {"FILES=40", "BUFFERS=20"});
        EXPECT_EQ(load(files, "C:\\CONFIG.SYS"), "FILES=40\nBUFFERS=20\n");
        files.deleteFile("C:\\OLD.TXT");
        // 53 means the file is absent on a drive that works; a missing drive gives 76.
        EXPECT_EQ(failureOf([&] { files.openForReading("C:\\OLD.TXT"); }), 53);
    }
    expectNothingLeft(converted);
    if (format.checkable) {
        EXPECT_EQ(imageCheck(converted, format.qemuFormat), 0);
    }
    if (format.overlay) {
        EXPECT_EQ(bytesOf(image.directory / (format.name + ".base")), base);
    }
    if (format.name == "vhd-fixed") {
        EXPECT_EQ(footerOf(converted), footer);
    }
    // Overwrites the raw file the image was made from. Until this has run, image.get, names and
    // check would still see the disk as it was before the edits.
    convertBack(converted, format, image.file);
    EXPECT_EQ(image.get("::/CONFIG.SYS"), "FILES=40\r\nBUFFERS=20\r\n");
    EXPECT_EQ(image.get("::/CONFIG.BAK"), "FILES=30\r\n");
    // The exact list shows that OLD.TXT is gone and also that saving left no temporary file
    // behind.
    EXPECT_EQ(image.names(), (std::vector<std::string>{"CONFIG.BAK", "CONFIG.SYS"}));
    EXPECT_EQ(image.check(), "");
}

INSTANTIATE_TEST_SUITE_P(, ImageFormats,
                         ::testing::Combine(::testing::ValuesIn(imageFormatCases()),
                                            ::testing::Values(ImageKind::floppy, ImageKind::fat16Partition)),
                         [](const auto& info) {
                             std::string name = std::get<0>(info.param).name + "_" + kindName(std::get<1>(info.param));
                             // GoogleTest allows no hyphen in a test name, so "vhd-fixed" becomes
                             // "vhd_fixed".
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

struct ImageFormatsInUse : ::testing::Test, FormatDrive {
    TestImage image{ImageKind::fat16Partition};
    std::filesystem::path qcow2;

    ImageFormatsInUse() {
        image.put("::/CONFIG.SYS", "FILES=30\r\n");
        qcow2 = convertedImage(image.file, imageFormatCases()[2]);
    }

    // Saving and deleting are refused and change nothing; loading still works.
    void expectOnlyRead() {
        // Read before the services start, so the comparison at the end covers loading as well as
        // the two refused changes.
        const std::string before = bytesOf(qcow2);
        {
            FileServices files(settings(qcow2), output);
            EXPECT_EQ(load(files, "C:\\CONFIG.SYS"), "FILES=30\n");
            // An image in use refuses a save with 70 but a delete with 75.
            EXPECT_EQ(failureOf([&] { save(files, "C:\\CONFIG.SYS", {"FILES=40"}); }), 70);
            EXPECT_EQ(failureOf([&] { files.deleteFile("C:\\CONFIG.SYS"); }), 75);
        }
        EXPECT_EQ(bytesOf(qcow2), before);
    }
};

TEST_F(ImageFormatsInUse, AnImageAnotherServerHoldsIsOnlyRead) {
    const auto socket = runtime / "other.sock";
    dos::Child server;
    // With -t the server stays up when it has no client, so it keeps the image for the whole of
    // expectOnlyRead.
    ASSERT_EQ(dos::spawnChild("/usr/bin/qemu-nbd", {"qemu-nbd", "-f", "qcow2", "-t", "-k", socket.string(), qcow2.string()},
                              dos::currentEnvironment(), dos::ChildInput::none, dos::ChildOutput::discarded, server),
              0);
    while (!std::filesystem::exists(socket)) ::poll(nullptr, 0, 5);
    expectOnlyRead();
}

TEST_F(ImageFormatsInUse, AnImageAnotherProcessHasOpenForWritingIsOnlyRead) {
    dos::Child holder;
    const auto ready = runtime / "ready";
    // The shell gets the image as $0 and the marker file as $1. It opens the image for reading and
    // writing on descriptor 3 before creating the marker, so once the marker exists the image is
    // held. The exec keeps descriptor 3 open in sleep.
    ASSERT_EQ(dos::spawnChild("/bin/sh", {"sh", "-c", "exec 3<>\"$0\"; : > \"$1\"; exec sleep 60", qcow2.string(), ready.string()},
                              dos::currentEnvironment(), dos::ChildInput::none, dos::ChildOutput::discarded, holder),
              0);
    while (!std::filesystem::exists(ready)) ::poll(nullptr, 0, 5);
    expectOnlyRead();
}

// A drive the tools cannot open, or cannot open here, is missing, and the
// user is told why once; a raw image and a fixed VHD need none of the tools.
TEST(ImageFormatsUnusable, AreMissingDrivesWithALineSayingWhy) {
    FormatDrive drive;
    TestImage image(ImageKind::floppy);
    image.put("::/CONFIG.SYS", "FILES=30\r\n");
    const auto& cases = imageFormatCases();
    const auto qcow2 = convertedImage(image.file, cases[2]);
    const auto fixed = convertedImage(image.file, cases[1]);
    const auto overlay = convertedImage(image.file, cases[3]);
    // Removed after the conversion, which needs the base; the overlay still names it.
    std::filesystem::remove(image.directory / (cases[3].name + ".base"));
    const auto encrypted = image.directory / "secret.qcow2";
    // The short iter-time, in milliseconds, keeps the key derivation from slowing the test.
    must({"qemu-img", "create", "-q", "-f", "qcow2", "--object", "secret,id=key,data=pass", "-o",
          "encrypt.format=luks,encrypt.key-secret=key,encrypt.iter-time=10", encrypted.string(), "2M"});
    const auto differencing = image.directory / "child.vhd";
    std::filesystem::copy_file(fixed, differencing);
    {   // the footer of a differencing disk: disk type 4, at byte 60 of the footer
        std::fstream file(differencing, std::ios::in | std::ios::out | std::ios::binary);
        const std::string header = footerOf(fixed);
        file.seekp(0);
        file.write(header.data(), 512);
        // The type is a big-endian 32-bit number, so its low byte is at 60 + 3 = 63. The change is
        // made in the footer copy just written at the front; the footer at the end still describes
        // a fixed disk.
        file.seekp(60 + 3);
        file.put('\x04');
    }
    const TempDir noTools;
    const std::vector<std::tuple<std::filesystem::path, std::string, std::string>> unusable = {
        {qcow2, noTools.path().string(), "it needs qemu-nbd (install qemu-utils), which is not on PATH"},
        {overlay, std::getenv("PATH"), "its backing file qcow2-overlay.base is missing"},
        {encrypted, std::getenv("PATH"), "it is encrypted"},
        {differencing, std::getenv("PATH"), "it is a differencing VHD, which the image tools cannot open"},
    };
    // Discards notes left by earlier tests, since the loop compares the complete list.
    dos::image::takeNotesForUser();
    for (const auto& [file, searchPath, reason] : unusable) {
        FileServices files(drive.settings(file, searchPath), drive.output);
        EXPECT_EQ(failureOf([&] { files.openForReading("C:\\CONFIG.SYS"); }), 76) << file;
        EXPECT_EQ(failureOf([&] { files.openForWriting("C:\\CONFIG.SYS"); }), 76) << file;
        const std::string line = "kalventor: the disk image " + file.string() + " is not used as a drive: " + reason + ".";
        // Both opens failed, yet exactly one line is expected. Taking the notes also empties the
        // list for the next image.
        EXPECT_EQ(dos::image::takeNotesForUser(), std::vector<std::string>{line});
    }
    // Run with the empty search path, so a load that needed a tool would fail here.
    for (const auto& usable : {image.file, fixed}) {
        FileServices files(drive.settings(usable, noTools.path().string()), drive.output);
        EXPECT_EQ(drive.load(files, "C:\\CONFIG.SYS"), "FILES=30\n");
    }
    EXPECT_EQ(dos::image::takeNotesForUser(), std::vector<std::string>{});
}

// A stream-optimized VMDK takes no writes in place: it is read, and a save
// on it is refused as on a read-only image.
TEST(ImageFormatsStreamOptimized, AreOnlyRead) {
    FormatDrive drive;
    TestImage image(ImageKind::floppy);
    image.put("::/CONFIG.SYS", "FILES=30\r\n");
    const auto stream = convertedImage(image.file, {"stream", "vmdk", {"subformat=streamOptimized"}});
    const std::string before = bytesOf(stream);
    {
        FileServices files(drive.settings(stream), drive.output);
        EXPECT_EQ(drive.load(files, "C:\\CONFIG.SYS"), "FILES=30\n");
        // The refusal is 75, not the 70 that a save on an image in use gets.
        EXPECT_EQ(failureOf([&] { drive.save(files, "C:\\CONFIG.SYS", {"FILES=40"}); }), 75);
    }
    EXPECT_EQ(bytesOf(stream), before);
    drive.expectNothingLeft(stream);
}

}  // namespace
}  // namespace kalventor::testing
