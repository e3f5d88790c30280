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
