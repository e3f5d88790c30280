// The key queue's rules for pasted keys, and what a wait counts as a press,
// without a terminal.
#include "platform/terminal/key_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keys.h"

namespace kalventor::terminal {
namespace {

KeyEvent typed(std::string key) { return {KeyEvent::Kind::key, std::move(key), false}; }
KeyEvent pasted(std::string key) { return {KeyEvent::Kind::key, std::move(key), true}; }
KeyEvent press(bool inPaste) { return {KeyEvent::Kind::pressWithoutKey, "", inPaste}; }

const char* nameOf(PasteTarget target) {
    switch (target) {
    case PasteTarget::none: return "none";
    case PasteTarget::document: return "document";
    case PasteTarget::field: return "field";
    }
    return "?";
}

// Every key the queue gives up, in order, until it is empty.
std::vector<std::string> takeAll(KeyQueue& queue) {
    std::vector<std::string> keys;
    while (!queue.empty()) keys.push_back(queue.take());
    return keys;
}

TEST(KeyQueue, WhatEachTargetDoesWithTypedAndPastedKeys) {
    struct Case {
        PasteTarget target;
        KeyEvent event;
        const char* taken;  // what take() gives; "" for nothing
        unsigned presses;
    };
    const std::string enter = keys::enter;
    for (const Case& c : {
             // Typed keys go everywhere, Enter included.
             Case{PasteTarget::none, typed("a"), "a", 1},
             Case{PasteTarget::none, typed(enter), "\r", 1},
             Case{PasteTarget::field, typed(enter), "\r", 1},
             // A paste with nowhere to go is no press at all.
             Case{PasteTarget::none, pasted("a"), "", 0},
             Case{PasteTarget::none, press(true), "", 0},
             // In the document a paste is typed, line ends as Enter.
             Case{PasteTarget::document, pasted("a"), "a", 1},
             Case{PasteTarget::document, pasted(enter), "\r", 1},
             // In a field it is typed without its line ends, which still
             // count as presses.
             Case{PasteTarget::field, pasted("a"), "a", 1},
             Case{PasteTarget::field, pasted(enter), "", 1},
             // A key-less press counts, queues nothing.
             Case{PasteTarget::document, press(false), "", 1},
         }) {
        KeyQueue queue;
        queue.setPasteTarget(c.target);
        KeyEvent event = c.event;
        queue.add(std::move(event));
        EXPECT_EQ(queue.take(), c.taken) << nameOf(c.target) << ", " << (c.event.pasted ? "pasted " : "typed ")
                                         << "\"" << c.event.key << "\"";
        EXPECT_EQ(queue.presses(), c.presses) << nameOf(c.target) << ", \"" << c.event.key << "\"";
        EXPECT_TRUE(queue.empty());
    }
}

// The target that counts is the one where a key is taken: a paste queued
// for the document and taken in a field loses its line ends there, and
// taken where nothing is typed it is dropped; typed keys stay.
TEST(KeyQueue, APasteIsJudgedWhereItsKeysAreTaken) {
    KeyQueue queue;
    queue.setPasteTarget(PasteTarget::document);
    for (const char* key : {"a", "\r", "b"}) queue.add(pasted(key));
    queue.add(typed("\r"));
    for (const char* key : {"c", "\r"}) queue.add(pasted(key));
    queue.add(typed("d"));
    EXPECT_EQ(queue.presses(), 7u);

    queue.setPasteTarget(PasteTarget::field);
    EXPECT_EQ(queue.take(), "a");
    EXPECT_EQ(queue.take(), "b") << "a pasted Enter reached a field";
    EXPECT_EQ(queue.take(), "\r") << "a typed Enter is a key wherever it goes";
    queue.setPasteTarget(PasteTarget::none);
    EXPECT_EQ(takeAll(queue), std::vector<std::string>{"d"});
    EXPECT_EQ(queue.take(), "");
}

TEST(KeyQueue, APasteIsBeingTypedWhileItsNextKeyWillBeTaken) {
    KeyQueue queue;
    EXPECT_FALSE(queue.typingAPaste());
    queue.setPasteTarget(PasteTarget::field);
    queue.add(pasted("\r"));
    queue.add(pasted("a"));
    EXPECT_FALSE(queue.typingAPaste()) << "the next key, a pasted Enter, is dropped in a field";
    queue.setPasteTarget(PasteTarget::document);
    EXPECT_TRUE(queue.typingAPaste());
    queue.take();
    queue.add(typed("b"));
    EXPECT_TRUE(queue.typingAPaste());
    queue.take();
    EXPECT_FALSE(queue.typingAPaste()) << "the next key is typed";
}

TEST(KeyQueue, HasRoomUpToItsCapacityOfKeysNotPresses) {
    KeyQueue queue;
    for (std::size_t i = 0; i + 1 < KeyQueue::capacity; ++i) queue.add(typed("k"));
    queue.add(press(false));
    EXPECT_TRUE(queue.hasRoom()) << "a key-less press took room";
    queue.add(typed("last"));
    EXPECT_FALSE(queue.hasRoom());
    EXPECT_EQ(queue.take(), "k");
    EXPECT_TRUE(queue.hasRoom());
    EXPECT_EQ(queue.presses(), KeyQueue::capacity + 1);
}

}  // namespace
}  // namespace kalventor::terminal
