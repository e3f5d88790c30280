#pragma once

#include "platform/dos/host_calls.h"

namespace kalventor::dos {

// Opens `relative` beneath the directory `root` as openat2 does with
// RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS, for kernels that have no openat2
// (before 5.6, or a sandbox that refuses it): one component at a time, each
// opened without following links, "." and ".." settled on the walk's own
// stack of directories (".." at the root stays there), and each symbolic link
// read and walked as a path inside the root (an absolute one from the root
// itself), at most 40 of them. Before the last component is opened, the
// directory it is opened in is checked to still lie beneath the root, so a
// directory renamed out of the drive during the walk gives EXDEV instead of a
// file outside it. `flags` are open(2)'s; O_NOFOLLOW and O_CREAT | O_EXCL
// leave a link in the last component unfollowed, as open(2) does.
// `relative` is a C string, as open(2) takes it. Returns the descriptor
// (close-on-exec), or -errno.
int walkBeneath(int root, const char* relative, int flags, unsigned mode = 0,
                const HostCalls& calls = realHostCalls()) noexcept;

}  // namespace kalventor::dos
