// One save of a text as D:\CONFIG.SYS on a disk image, as the program makes
// it, for a test that kills it part way: image_saver IMAGE LINE...
#include <cstdlib>
#include <string_view>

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
    if (argc < 3) return 2;
    kalventor::DosSettings settings;
    settings.images['D'] = {argv[1], std::nullopt};
    settings.searchPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    NoOutput output;
    kalventor::FileServices files(settings, output);
    try {
        files.openForWriting("D:\\CONFIG.SYS");
        for (int i = 2; i < argc; ++i) files.writeLine(argv[i]);
        files.close();
    } catch (const kalventor::DosError&) {
        return 1;
    }
    return 0;
}
