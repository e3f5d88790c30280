#pragma once

#include <chrono>

#include "platform/program_end.h"

namespace kalventor::testing {

// How a call that the program's end is to stop came out: the signal of the
// ProgramEnd it threw (0 when it returned) and how long it took.
struct EndedRun {
    int signal = 0;
    std::chrono::steady_clock::duration took{};
};

template <typename Call>
EndedRun runUntilProgramEnd(Call&& call) {
    EndedRun run;
    const auto start = std::chrono::steady_clock::now();
    try {
        call();
    } catch (const ProgramEnd& end) {
        run.signal = end.signal;
    }
    run.took = std::chrono::steady_clock::now() - start;
    return run;
}

}  // namespace kalventor::testing
