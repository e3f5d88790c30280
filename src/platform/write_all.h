#pragma once

#include <cstddef>
#include <string_view>

namespace kalventor {

// Writes all of `bytes` to a file, pipe or terminal, going on after
// interrupted and partial writes. SIGPIPE is held off meanwhile, so a reader
// that has gone away gives EPIPE instead of ending the program. 0, or the
// errno of the write that failed (EIO for one that took nothing).
int writeAll(int fd, std::string_view bytes) noexcept;

// As writeAll, but on a descriptor that does not block it stops at the first
// write that would (EAGAIN); `rest` is left holding what was not written.
int writeUntilBlocked(int fd, std::string_view& rest) noexcept;

}  // namespace kalventor
