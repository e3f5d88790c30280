#pragma once

#include <string_view>

#include "platform/dos/command_output.h"

namespace kalventor::testing {

// The command output of file services that run no command.
struct DiscardedOutput : CommandOutput {
    void started() override {}
    void write(std::string_view) override {}
    void finished() noexcept override {}
};

}  // namespace kalventor::testing
