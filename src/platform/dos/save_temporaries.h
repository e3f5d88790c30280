#pragma once

#include <string>
#include <string_view>

#include "platform/dos/host_calls.h"

namespace kalventor::dos {

// The hidden names a save gives its new text in the target's directory
// before it takes the target's place: ".KALVENTOR-<pid>-<n>.TMP". Each save
// holds a whole-file lock (flock) on its own temporary from its creation to
// its end, so one that no process holds is what a killed save left.

// A name of that form not used before by this process.
std::string newTemporaryName();
bool isTemporaryName(std::string_view name) noexcept;

// Takes the save's lock on its temporary: true when held. False when
// another process holds one (a removal of abandoned temporaries is looking
// at it: the caller takes another name); a file system without such locks
// counts as held, since nothing could then be removed either.
bool lockTemporary(const HostCalls& calls, int fd) noexcept;

// Removes the temporaries in `directory` that no process holds: each is
// locked first, and removed only if its name still leads to the file
// locked. Best effort: what cannot be opened, locked or removed stays.
void removeAbandonedTemporaries(const HostCalls& calls, int directory) noexcept;

}  // namespace kalventor::dos
