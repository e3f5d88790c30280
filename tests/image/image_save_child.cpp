// A process that saves or loads C:\CONFIG.SYS on the disk image named first,
// for tests that kill it part way: `image_save_child IMAGE save LINE...`
// writes the lines as the file's text; `image_save_child IMAGE load` prints
// the file.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dos/dos_settings.h"
#include "platform/dos/file_services.h"

namespace {

struct NoOutput : kalventor::CommandOutput {
    void started() override {}
    void write(std::string_view) override {}
    void finished() noexcept override {}
};

}  // namespace

int main(int argc, char** argv) {
    using namespace kalventor;
    if (argc < 3) return 2;
    DosSettings settings;
    settings.images['C'] = {argv[1], std::nullopt};
    settings.searchPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    NoOutput output;
    try {
        FileServices files(settings, output);
        if (std::string(argv[2]) == "save") {
            files.openForWriting("C:\\CONFIG.SYS");
            for (int i = 3; i < argc; ++i) files.writeLine(argv[i]);
            files.close();
            return 0;
        }
        files.openForReading("C:\\CONFIG.SYS");
        while (!files.atEndOfFile()) std::printf("%s\n", files.readLine().c_str());
        files.close();
    } catch (const DosError& error) {
        std::printf("error %d\n", static_cast<int>(error.code()));
        return 1;
    }
    return 0;
}
