// kalventor-test-save NAME LINE...: saves the lines under NAME as the
// program saves a document, over the drives and the state directory the
// environment gives; prints the DOS code it ended with (0: saved), then
// each notice the file services left, one a line. For tests that run it as
// another user.
#include <cstdio>
#include <string>

#include "discarded_output.h"
#include "platform/dos/dos_settings.h"
#include "platform/dos/file_services.h"
#include "platform/dos_error.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kalventor-test-save NAME LINE...\n");
        return 2;
    }
    kalventor::testing::DiscardedOutput output;
    kalventor::FileServices files(kalventor::settingsFromEnvironment(), output);
    int code = 0;
    try {
        files.openForWriting(argv[1]);
        for (int i = 2; i < argc; ++i) files.writeLine(argv[i]);
        files.close();
    } catch (const kalventor::DosError& error) {
        code = static_cast<int>(error.code());
    }
    std::printf("%d\n", code);
    for (const std::string& notice : files.takeNotices()) std::printf("%s\n", notice.c_str());
    return 0;
}
