/*
 * Queues decoded keys in arrival order and checks pasted ones against the paste target twice, on
 * adding and again on taking, since the target may change between.
 */
#include "platform/terminal/key_queue.h"

#include <utility>

#include "platform/keys.h"

namespace kalventor::terminal {

void KeyQueue::add(KeyEvent&& event) {
    if (event.pasted && pasteTarget_ == PasteTarget::none) return;
    if (event.kind == KeyEvent::Kind::key) keys_.push_back({std::move(event.key), event.pasted});
    // Key-less presses count too, so the count can rise while the queue stays empty.
    ++presses_;
}

std::string KeyQueue::take() {
    while (!keys_.empty()) {
        QueuedKey key = std::move(keys_.front());
        keys_.pop_front();
        // With a field as target, pasted "a", Enter, "b" comes out as "a", then "b".
        if (taken(key)) return std::move(key.key);
    }
    return {};
}

bool KeyQueue::taken(const QueuedKey& key) const noexcept {
    if (!key.pasted) return true;
    switch (pasteTarget_) {
    case PasteTarget::none: return false;
    case PasteTarget::document: return true;
    case PasteTarget::field: return key.key != keys::enter;
    }
    return false;
}

}  // namespace kalventor::terminal
