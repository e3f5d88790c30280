#pragma once

#include <sys/stat.h>

#include "platform/dos/host_calls.h"

namespace kalventor::dos {

// Whether writing a COPY's text into the existing `target` (open as
// `targetFd`) could hand it to someone who cannot read `source`: a target
// that belongs to another user (its owner could read it, and open it to
// anyone); or, unless every class may read the source, one with an access
// ACL, or one whose group or other read bits let in readers whom the
// source's keep out. A group's members are not known, so
// a target's group that is not the source's counts as letting in whoever the
// source's group or other bits keep out.
bool copyTargetShowsMore(const HostCalls& calls, int targetFd, const struct stat& target, const struct stat& source);

}  // namespace kalventor::dos
