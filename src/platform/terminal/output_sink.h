#pragma once

#include <string_view>

#include "platform/write_all.h"

namespace kalventor::terminal {

// Where the device's own escape sequences go: straight to the terminal, in
// one write each, beside curses' output on the same descriptor. Curses has
// flushed its buffer by the end of every call that writes, so the two land
// in order. A failed write is remembered rather than thrown, so that whoever
// writes here needs no way back into the session: the session looks after
// each call and ends the program when the terminal is gone.
class OutputSink {
public:
    explicit OutputSink(int fd) noexcept : fd_(fd) {}

    // False once any write has failed.
    bool send(std::string_view bytes) noexcept {
        if (writeAll(fd_, bytes) != 0) failed_ = true;
        return !failed_;
    }
    bool failed() const noexcept { return failed_; }

private:
    int fd_;
    bool failed_ = false;
};

}  // namespace kalventor::terminal
