#pragma once

#include <string>

#include "platform/dos/host_calls.h"

namespace kalventor::dos {

// A file's name in a directory held open elsewhere, removed when the holder
// lets go of it unless it was released: the name of a replacement's text
// until that text takes the target's place. Moving hands the name on.
class TemporaryName {
public:
    TemporaryName() = default;
    // `directory` must stay open while the holder has a name.
    TemporaryName(const HostCalls& calls, int directory, std::string name) noexcept;
    TemporaryName(TemporaryName&& other) noexcept;
    TemporaryName& operator=(TemporaryName&& other) noexcept;
    ~TemporaryName() { remove(); }

    bool empty() const noexcept { return name_.empty(); }
    const char* c_str() const noexcept { return name_.c_str(); }
    const std::string& name() const noexcept { return name_; }
    // The name is no longer a temporary one (it was renamed): nothing to remove.
    void release() noexcept { name_.clear(); }
    // Removes the name now: 0, or the errno with which the host refused (the
    // name is let go of all the same).
    int remove() noexcept;

private:
    const HostCalls* calls_ = nullptr;
    int directory_ = -1;
    std::string name_;
};

}  // namespace kalventor::dos
