// Modes hand over to each other through one loop at the top: repeating
// commands never nests calls or piles up memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// From the address sanitizer's runtime, which replaces malloc.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include "platform/keys.h"
#include "program_harness.h"

namespace kalventor {
namespace {

std::size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

TEST(ModeLoop, OpeningAndClosingMenusAHundredThousandTimesKeepsStackAndHeapFlat) {
    constexpr int rounds = 100000;
    testing::ProgramHarness harness;
    harness.pastTitleScreen();
    for (int i = 0; i < rounds; ++i) harness.type({i % 2 ? "h" : "f", keys::down, keys::escape, "e", keys::escape});

    // Each wait for a key on the menu bar, by its stack depth and the heap.
    std::vector<std::uintptr_t> depths;
    std::vector<std::size_t> heap;
    int waits = 0;
    harness.keyboard.onWait = [&] {
        if (waits++ % 5 != 0) return;  // the menu bar's wait for F or H
        depths.push_back(reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)));
        heap.push_back(heapInUse());
    };
    ASSERT_FALSE(harness.run());
    ASSERT_EQ(depths.size(), static_cast<std::size_t>(rounds + 1));
    EXPECT_EQ(depths[10], depths[rounds]) << "the stack grew";
    EXPECT_LE(heap[rounds], heap[10] + 4096) << "the heap grew from " << heap[10] << " to " << heap[rounds];
}

}  // namespace
}  // namespace kalventor

namespace kalventor {
namespace {

TEST(ModeLoop, FailuresReportedAThousandTimesKeepStackAndHeapFlat) {
    constexpr int rounds = 1000;
    testing::ProgramHarness harness;
    harness.pastTitleScreen();
    const auto otherFile = [&](const std::string& name) {
        harness.type({"f", "o"}).type(testing::typed(name)).type({keys::enter});
    };
    for (int i = 0; i < rounds; ++i) {
        otherFile("NONE.BAT");     // not found: the question, answered N
        harness.type({"n"});
        otherFile("A*.BAT");       // a bad name: the message, then a key
        harness.type({"k"});
        otherFile("C:\\NO\\X.BAT");  // any other failure: the bare box
    }

    std::vector<std::uintptr_t> depths;
    std::vector<std::size_t> heap;
    harness.keyboard.onWait = [&] {
        depths.push_back(reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)));
        heap.push_back(heapInUse());
    };
    ASSERT_FALSE(harness.run());
    ASSERT_EQ(harness.keyboard.beeps(), 3 * rounds) << "every failure is reported";
    ASSERT_EQ(depths.size() % rounds, 1u) << "each round waits as often as the others";
    const std::size_t perRound = depths.size() / rounds;
    EXPECT_EQ(depths[10 * perRound], depths[(rounds - 1) * perRound]) << "the stack grew";
    EXPECT_LE(heap[(rounds - 1) * perRound], heap[10 * perRound] + 4096) << "the heap grew";
}

}  // namespace
}  // namespace kalventor
