/*
 * An empty name stands for holding nothing: removal, release and being moved from all end there,
 * so the destructor can call remove() in every case.
 */
#include "platform/dos/temporary_name.h"

#include <cerrno>
#include <utility>

namespace kalventor::dos {

TemporaryName::TemporaryName(const HostCalls& calls, int directory, std::string name) noexcept
    : calls_(&calls), directory_(directory), name_(std::move(name)) {}

// exchange leaves the source surely empty, which a plain string move does not promise; otherwise
// its destructor could unlink the file now held here.
TemporaryName::TemporaryName(TemporaryName&& other) noexcept
    : calls_(other.calls_), directory_(other.directory_), name_(std::exchange(other.name_, {})) {}

TemporaryName& TemporaryName::operator=(TemporaryName&& other) noexcept {
    if (this != &other) {
        // The name held so far goes first, or its file would be left behind.
        remove();
        calls_ = other.calls_;
        directory_ = other.directory_;
        name_ = std::exchange(other.name_, {});
    }
    return *this;
}

int TemporaryName::remove() noexcept {
    if (name_.empty()) return 0;
    const int error = calls_->unlinkat(directory_, name_.c_str(), 0) == 0 ? 0 : errno;
    name_.clear();
    return error;
}

}  // namespace kalventor::dos
