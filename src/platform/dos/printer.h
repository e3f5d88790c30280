#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "platform/dos/child_process.h"
#include "platform/dos/unique_fd.h"

namespace kalventor::dos {

// LPT1. `setting` is as KALVENTOR_LPT1: a host file or device, to which every
// line is appended; "|command", a command line (run by /bin/sh, as a user's own
// setting) that gets each print job on its standard input; or empty, for `lp`
// when it is in an absolute directory of `searchPath`, else no printer at all
// (68).  A job starts with its first line and ends with finishJob(); every line
// is handed over as it is printed, so lines already printed stay printed when a
// later one fails. Failures throw DosError: deviceUnavailable (68) no printer,
// outOfPaper (27) out of paper (no room left), deviceTimeout (24) timeout,
// deviceFault (25) device fault (also a print command that fails),
// deviceIoError (57) any other (also a print command that cannot be started for
// want of memory, processes or descriptors).  The printer is never waited for
// blindly: `checkForEnd` is called every few milliseconds while the port or the
// command takes a line or a command finishes a job, and whatever it throws (the
// program has to end) ends the job and goes on. A port that takes nothing, or a
// command that does not end, within `patience` has timed out: deviceTimeout
// (24), the command ended.
struct PrinterWaiting {
    std::function<void()> checkForEnd;
    std::chrono::milliseconds patience{std::chrono::seconds(30)};
};

class Printer {
public:
    Printer(std::string setting, std::string searchPath, PrinterWaiting waiting = {});
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;
    // Ends a job still running (abandonJob).
    ~Printer();

    void printLine(std::string_view text);
    void finishJob();
    // Ends a job without waiting for the end to be seen: its failure is no
    // longer anyone's to report. A command gets a second to print what it has
    // before it is ended.
    void abandonJob() noexcept;

    // The bytes that go to the port for one line: the text, with CR LF after
    // every 80th printable character and at the end.
    static std::string formatLine(std::string_view text);

private:
    enum class Destination { none, file, command };

    void startJob();
    void send(std::string_view bytes);
    [[noreturn]] void failJob(int hostError);
    void endCommand();  // closes its input and waits for it to end
    [[noreturn]] void timedOut();

    std::string setting_;
    std::string searchPath_;
    Destination destination_ = Destination::none;
    bool utf8_ = false;  // lp's text filter expects UTF-8
    PrinterWaiting waiting_;
    UniqueFd port_;
    Child command_;
};

}  // namespace kalventor::dos
