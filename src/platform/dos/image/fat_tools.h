#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/host_calls.h"

// The FAT tools (mtools) as child processes: no shell, every name one
// argument, nothing of theirs on the screen. Each runs in a session of its
// own with no terminal and no input, so a question it would ask the user is
// answered "no" instead of reaching the terminal; its configuration is fixed
// here, not taken from the user's files.
namespace kalventor::dos::image {

enum class Tool { mtype, mcopy, mdel, mren, mdir, mattrib, mshowfat };

// The names a tool gives new entries: 8.3 names only, as DOS sees them, or a
// long name too where the name given is one (to keep a file's long name).
enum class NewNames { shortOnly, longToo };

struct ToolRun {
    int status = -1;       // the exit status; -1 when it did not exit normally
    std::string output;    // its standard output, unless sent elsewhere
    std::string messages;  // its standard error, for choosing a DOS code
    bool succeeded() const noexcept { return status == 0; }
};

// The volume a tool works on: the image, open, and where the volume begins.
struct ToolVolume {
    int image = -1;
    std::uint64_t offset = 0;
};

class FatTools {
public:
    // The tools are looked for on `searchPath` (as PATH), then in /usr/bin
    // and /bin.
    FatTools(const std::string& searchPath, const HostCalls& calls);

    // Runs `tool -i <image>@@<offset> arguments...`, with the image handed over
    // as an open file, so the tool works on the very file checked here and no
    // path is parsed. `hostFile`, when not -1, is an open file the tool reaches
    // as `hostFileName` (the host side of a copy). Standard output goes to
    // `output` when it is an open file, nowhere with noOutput, else (-1)
    // into ToolRun::output, which an error reading it back fails with 57. Throws DosError
    // diskNotReady (71) when the tool cannot be started (not installed).
    ToolRun run(Tool tool, const ToolVolume& volume, const std::vector<std::string>& arguments, int output = -1,
                int hostFile = -1, NewNames names = NewNames::shortOnly) const;

    static constexpr const char* hostFileName = "/dev/fd/3";
    static constexpr int noOutput = -2;

    const HostCalls& calls() const noexcept { return *calls_; }

private:
    std::string programOf(Tool tool) const;

    std::vector<std::string> directories_;
    std::vector<std::string> environment_;
    const HostCalls* calls_;
};

}  // namespace kalventor::dos::image
