#pragma once

#include <functional>

namespace kalventor::dos {

// The host calls that replacing a file is made of, in order: the data written
// (one call per buffer flush), the flush to disk, the new file given a name,
// that name renamed over the old file.
enum class WriteStep { write, sync, link, rename };

// A seam for tests: called before each step; a non-zero result is taken as
// the errno with which the host refused it. Empty: no faults.
using WriteFaultHook = std::function<int(WriteStep)>;

}  // namespace kalventor::dos
