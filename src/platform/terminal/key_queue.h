#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>

#include "platform/console_device.h"
#include "platform/keys.h"
#include "platform/terminal/key_decoder.h"

namespace kalventor::terminal {

// The keys read from the terminal and not yet taken by the program, with the
// rules for pasted ones (see PasteTarget) and a count of the presses seen, by
// which a wait tells a new press from the keys already waiting. Pure: it
// knows nothing of the terminal. Defined here, in the header, as it is on
// the path of every key.
class KeyQueue {
public:
    // Queued keys beyond which no more input is read: a paste of megabytes
    // waits in the kernel's buffer instead of growing the queue.
    static constexpr std::size_t capacity = 256;

    // Where pasted keys go, for keys added and taken from now on.
    void setPasteTarget(PasteTarget target) noexcept { pasteTarget_ = target; }

    // A decoded key or key-less press (KeyEvent::Kind::key or
    // pressWithoutKey). A paste that would go nowhere is dropped as it
    // comes: it counts as no press and fills no queue. Anything else counts
    // as a press, and a key is queued.
    void add(KeyEvent&& event) {
        if (event.pasted && pasteTarget_ == PasteTarget::none) return;
        if (event.kind == KeyEvent::Kind::key) keys_.push_back({std::move(event.key), event.pasted});
        ++presses_;
    }

    // The next key the program takes where it is now, or "" when none is
    // queued. Pasted keys it does not take there (see `taken`) are dropped on
    // the way.
    std::string take() {
        while (!keys_.empty()) {
            QueuedKey key = std::move(keys_.front());
            keys_.pop_front();
            if (taken(key)) return std::move(key.key);
        }
        return {};
    }

    bool empty() const noexcept { return keys_.empty(); }
    bool hasRoom() const noexcept { return keys_.size() < capacity; }
    // Whether the next key is a pasted one that will be taken: while the
    // keys of a paste are being typed, the screen can wait for their end.
    bool typingAPaste() const noexcept { return !keys_.empty() && keys_.front().pasted && taken(keys_.front()); }
    // Keys and key-less presses added so far.
    std::uint64_t presses() const noexcept { return presses_; }

private:
    struct QueuedKey {
        std::string key;
        bool pasted;
    };
    // Whether a key goes to the program where it is now: a pasted one only
    // where the paste is typed, and into a one-line field without its line
    // ends.
    bool taken(const QueuedKey& key) const noexcept {
        if (!key.pasted) return true;
        switch (pasteTarget_) {
        case PasteTarget::none: return false;
        case PasteTarget::document: return true;
        case PasteTarget::field: return key.key != keys::enter;
        }
        return false;
    }

    std::deque<QueuedKey> keys_;
    PasteTarget pasteTarget_ = PasteTarget::none;
    std::uint64_t presses_ = 0;
};

}  // namespace kalventor::terminal
