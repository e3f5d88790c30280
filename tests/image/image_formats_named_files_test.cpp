#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "format_fixture.h"
#include "platform/dos/child_process.h"
#include "platform/dos/dos_settings.h"
#include "platform/dos/file_services.h"
#include "platform/dos/image/image_notices.h"

// The files an image names besides itself (a VMDK descriptor's extents, a
// qcow2 image's data file) come from the image, as untrusted as the rest of
// it. One outside the image's directory, or one that is not a plain path,
// makes the drive missing: nothing outside is opened, let alone written.
// The file outside is a sound FAT image holding CONFIG.SYS, so that a drive
// served on it would load and save without complaint.
namespace kalventor::testing {
namespace {

std::string bytesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A monolithic flat VMDK descriptor for the 1.44 MB floppy, `padding` bytes
// of comment before its one extent line.
void writeDescriptor(const std::filesystem::path& file, const std::string& extent, std::size_t padding = 0) {
    std::ofstream out(file, std::ios::binary);
    out << "# Disk DescriptorFile\nversion=1\nCID=12345678\nparentCID=ffffffff\ncreateType=\"monolithicFlat\"\n";
    for (std::size_t written = 0; written < padding; written += 64) out << "#" << std::string(62, 'x') << "\n";
    out << "\n# Extent description\nRW 2880 FLAT \"" << extent << "\" 0\n";
}

// A qcow2 image of the floppy's size whose clusters are kept, raw, in
// `dataFile` (a name as the header keeps it), which then holds `disk`.
void writeQcow2WithDataFile(const std::filesystem::path& file, const std::string& dataFile,
                            const std::filesystem::path& dataPath, const std::filesystem::path& disk) {
    must({"qemu-img", "create", "-q", "-f", "qcow2", "-o", "data_file=" + dataFile + ",data_file_raw=on",
          file.string(), "1440K"});
    std::filesystem::copy_file(disk, dataPath, std::filesystem::copy_options::overwrite_existing);
}

struct NamedFiles : ::testing::Test {
    TempDir runtime;
    TempDir vm;                              // the image's directory
    TestImage outside{ImageKind::floppy};    // another directory's disk
    TextOutput output;

    NamedFiles() {
        ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        outside.put("::/CONFIG.SYS", "FILES=30\r\n");
        dos::image::takeNotesForUser();
    }

    DosSettings settings(const std::filesystem::path& image) {
        DosSettings s;
        s.images['C'] = {image, std::nullopt};
        s.builtinInterpreter = KALVENTOR_COMMAND_PATH;
        s.searchPath = std::getenv("PATH");
        return s;
    }

    // The outside disk's name as seen from the image's directory.
    std::string relativeOutside() const { return std::filesystem::relative(outside.file, vm.path()).string(); }
};

TEST_F(NamedFiles, OutsideTheImagesDirectoryMakeTheDriveMissing) {
    const std::string absolute = outside.file.string();
    const auto pristine = outside.directory / "pristine.img";
    std::filesystem::copy_file(outside.file, pristine);
    struct Case {
        std::string image;   // in the image's directory
        std::string named;   // as the note gives it
        std::function<void(const std::filesystem::path&)> make;
    };
    const std::vector<Case> cases = {
        {"up.vmdk", relativeOutside(), [&](const auto& file) { writeDescriptor(file, relativeOutside()); }},
        {"absolute.vmdk", absolute, [&](const auto& file) { writeDescriptor(file, absolute); }},
        {"protocol.vmdk", "file:" + absolute, [&](const auto& file) { writeDescriptor(file, "file:" + absolute); }},
        // Past the first 64 KiB of the descriptor, which the tools read too.
        {"late.vmdk", absolute, [&](const auto& file) { writeDescriptor(file, absolute, 70 * 1024); }},
        {"link.vmdk", "link-flat.vmdk",
         [&](const auto& file) {
             std::filesystem::create_symlink(outside.file, vm.path() / "link-flat.vmdk");
             writeDescriptor(file, "link-flat.vmdk");
         }},
        {"data.qcow2", absolute,
         [&](const auto& file) { writeQcow2WithDataFile(file, absolute, outside.file, pristine); }},
    };
    const std::string before = bytesOf(outside.file);
    for (const auto& c : cases) {
        const auto image = vm.path() / c.image;
        c.make(image);
        {
            FileServices files(settings(image), output);
            EXPECT_EQ(failureOf([&] { files.openForReading("C:\\CONFIG.SYS"); }), 76) << c.image;
            EXPECT_EQ(failureOf([&] {
                          files.openForWriting("C:\\CONFIG.SYS");
                          files.writeLine("FILES=40");
                          files.close();
                      }),
                      76)
                << c.image;
        }
        EXPECT_TRUE(bytesOf(outside.file) == before) << c.image;
        const std::string line = "kalventor: the disk image " + image.string() + " is not used as a drive: it names the file " +
                                 c.named + ", which is outside the image's directory.";
        EXPECT_EQ(dos::image::takeNotesForUser(), std::vector<std::string>{line}) << c.image;
    }
}

// A named file that is missing, or no regular file, is said so; one inside the directory, a
// subdirectory's included, is the disk like any other. A relative data file
// is found beside the image, wherever the program was started.
TEST_F(NamedFiles, InsideTheImagesDirectoryAreTheDisk) {
    std::filesystem::create_directory(vm.path() / "disks");
    std::filesystem::copy_file(outside.file, vm.path() / "disks" / "flat.img");
    writeDescriptor(vm.path() / "sub.vmdk", "disks/flat.img");
    writeQcow2WithDataFile(vm.path() / "beside.qcow2", "beside.raw", vm.path() / "beside.raw", outside.file);
    writeDescriptor(vm.path() / "gone.vmdk", "gone-flat.vmdk");
    // A pipe would hold the tools' open until their time ran out.
    ASSERT_EQ(::mkfifo((vm.path() / "pipe-flat.vmdk").c_str(), 0600), 0);
    writeDescriptor(vm.path() / "pipe.vmdk", "pipe-flat.vmdk");
    // A file of the data file's name where the program runs, which is not it.
    const TempDir elsewhere;
    std::filesystem::copy_file(outside.file, elsewhere.path() / "beside.raw");
    const std::string decoy = bytesOf(elsewhere.path() / "beside.raw");
    const auto started = std::filesystem::current_path();
    std::filesystem::current_path(elsewhere.path());
    for (const char* name : {"sub.vmdk", "beside.qcow2"}) {
        FileServices files(settings(vm.path() / name), output);
        files.openForWriting("C:\\CONFIG.SYS");
        files.writeLine(std::string("FILES=") + name);
        files.close();
        files.openForReading("C:\\CONFIG.SYS");
        EXPECT_EQ(files.readLine(), std::string("FILES=") + name);
        files.close();
    }
    for (const char* name : {"gone.vmdk", "pipe.vmdk"}) {
        FileServices files(settings(vm.path() / name), output);
        EXPECT_EQ(failureOf([&] { files.openForReading("C:\\CONFIG.SYS"); }), 76) << name;
    }
    std::filesystem::current_path(started);
    EXPECT_TRUE(bytesOf(elsewhere.path() / "beside.raw") == decoy);
    const std::string prefix = "kalventor: the disk image " + vm.path().string();
    EXPECT_EQ(dos::image::takeNotesForUser(),
              (std::vector<std::string>{
                  prefix + "/gone.vmdk is not used as a drive: the file gone-flat.vmdk it names is missing.",
                  prefix + "/pipe.vmdk is not used as a drive: the file pipe-flat.vmdk it names is not a regular file."}));
}

// An extent another process holds open for writing is in use as the image
// itself would be: the drive is only read, and the extent is unchanged.
TEST_F(NamedFiles, OneAnotherProcessHasOpenForWritingIsInUse) {
    std::filesystem::copy_file(outside.file, vm.path() / "held-flat.vmdk");
    writeDescriptor(vm.path() / "held.vmdk", "held-flat.vmdk");
    dos::Child holder;
    const auto ready = vm.path() / "ready";
    ASSERT_EQ(dos::spawnChild("/bin/sh", {"sh", "-c", "exec 3<>\"$0\"; : > \"$1\"; exec sleep 60",
                                          (vm.path() / "held-flat.vmdk").string(), ready.string()},
                              dos::currentEnvironment(), dos::ChildInput::none, dos::ChildOutput::discarded, holder),
              0);
    while (!std::filesystem::exists(ready)) ::poll(nullptr, 0, 5);
    const std::string before = bytesOf(vm.path() / "held-flat.vmdk");
    {
        FileServices files(settings(vm.path() / "held.vmdk"), output);
        files.openForReading("C:\\CONFIG.SYS");
        EXPECT_EQ(files.readLine(), "FILES=30");
        files.close();
        EXPECT_EQ(failureOf([&] {
                      files.openForWriting("C:\\CONFIG.SYS");
                      files.writeLine("FILES=40");
                      files.close();
                  }),
                  70);
        // Delete says what it says of an image in use.
        EXPECT_EQ(failureOf([&] { files.deleteFile("C:\\CONFIG.SYS"); }), 75);
    }
    EXPECT_TRUE(bytesOf(vm.path() / "held-flat.vmdk") == before);
}

}  // namespace
}  // namespace kalventor::testing
