// Hostile counts and lengths must not turn into allocations: the largest single request made
// while reading a small stream stays small.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/Nrbf.h"
#include "tests/save/NrbfBuilder.h"

namespace {
// Replaces the global allocation functions for the whole test program so that the largest single
// request can be measured. While g_tracking is on, operator new raises g_largest to the biggest
// size it sees. The test resets the maximum, switches tracking on just around nrbf::Read, and then
// checks both that the read failed and that no request was large.
std::atomic<bool> g_tracking{false};
std::atomic<std::size_t> g_largest{0};
} // namespace

// GCC sees free() meet a pointer from operator new once both are inlined; here they pair up.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (g_tracking.load(std::memory_order_relaxed)) {
        std::size_t seen = g_largest.load();
        // Keeps a running maximum without a lock. A failed exchange reloads seen with the current
        // value, so the loop ends once this size is stored or a larger one is already there.
        while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
        }
    }
    // malloc(0) may return null, but operator new must return a valid pointer even for size 0, so
    // one byte is requested.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Forwarding means that array requests are measured as well.
void* operator new[](std::size_t size) { return operator new(size); }
// Memory comes from malloc above, so each form of delete has to hand it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

TEST(NrbfAllocation, HugeCountsAndLengthsAllocateNothingLarge) {
    auto classWithCount = [](std::int32_t count) {
        NrbfBuilder b;
        b.Header().Library().U8(5).I32(1).Str("SaveData").I32(count);
        // Only 40 names follow whatever the count claims, so a count of 60 runs out of data after
        // the fortieth.
        for (int i = 0; i < 40; ++i) b.Str("m");
        return b.bytes;
    };
    const std::vector<std::vector<std::uint8_t>> streams = {
        classWithCount(0x7FFFFFFF),
        classWithCount(0x3FFFFFFF),
        classWithCount(60), // plausible count, names run out
        NrbfBuilder().Header().U8(12).I32(2).Str("x", 0x7FFFFFFF).bytes,
        NrbfBuilder().Header().U8(12).I32(2).Str("x", 0x10000000).bytes,
        NrbfBuilder().Header().U8(15).I32(1).I32(0x7FFFFFFF).U8(8).bytes,
        NrbfBuilder().Header().U8(7).I32(1).U8(0).I32(1).I32(0x7FFFFFFF).U8(0).U8(8).bytes,
        NrbfBuilder().Header().U8(14).I32(0x7FFFFFFF).bytes,
    };
    for (std::size_t i = 0; i < streams.size(); ++i) {
        vm::nrbf::ClassObject out;
        std::string error;
        g_largest = 0;
        g_tracking = true;
        // The streams were built before tracking began, so their own memory is not counted.
        const bool ok = vm::nrbf::Read(streams[i], "SaveData", out, error);
        // Tracking stops before the checks, because gtest allocates for its messages.
        g_tracking = false;
        EXPECT_FALSE(ok) << "stream " << i;
        // The limit is 16384 bytes for a single request, not for the sum of them.
        EXPECT_LT(g_largest.load(), 16u * 1024u) << "stream " << i << ": " << error;
    }
}

} // namespace
