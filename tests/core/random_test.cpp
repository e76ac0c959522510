/*
 * Checks the shared random source through its static calls. Each test seeds it first, so the draws
 * and the bounds set on them repeat from run to run.
 */
#include <gtest/gtest.h>

#include "engine/core/Random.h"

using namespace vm;

TEST(Random, IntegerRangeExcludesUpperEndAndReachesLower) {
    Random::Seed(7);
    int seen[2] = {};
    for (int i = 0; i < 10000; ++i) {
        int v = Random::Range(0, 2);
        ASSERT_TRUE(v == 0 || v == 1);
        seen[v]++;
    }
    // An even split of 10000 draws is 5000 each, so 4500 leaves room for spread while still
    // catching a bias.
    EXPECT_GT(seen[0], 4500);
    EXPECT_GT(seen[1], 4500);
    EXPECT_EQ(Random::Range(5, 5), 5);
    // A reversed range gives back its first argument, just as the empty range above does.
    EXPECT_EQ(Random::Range(5, 3), 5);
    for (int i = 0; i < 1000; ++i) {
        int v = Random::Range(-3, 4);
        ASSERT_GE(v, -3);
        ASSERT_LT(v, 4);
    }
}

TEST(Random, RealRangeIncludesBothEnds) {
    Random::Seed(1);
    float lo = 1, hi = 0;
    for (int i = 0; i < 2000000; ++i) {
        float v = Random::Value();
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // Of 2000000 even draws about 20 fall within 1e-5 of each end.
    EXPECT_LT(lo, 1e-5f);
    EXPECT_GT(hi, 1 - 1e-5f);
    EXPECT_FLOAT_EQ(Random::Range(2.0f, 2.0f), 2.0f);
    for (int i = 0; i < 1000; ++i) {
        float v = Random::Range(-1.5f, 0.5f);
        ASSERT_GE(v, -1.5f);
        ASSERT_LE(v, 0.5f);
    }
}

TEST(Random, SameSeedSameSequence) {
    Random::Seed(123);
    std::vector<uint64_t> a(50), b(50);
    for (auto& v : a) v = Random::NextU64();
    Random::Seed(123);
    for (auto& v : b) v = Random::NextU64();
    EXPECT_EQ(a, b);
    Random::Seed(124);
    EXPECT_NE(Random::NextU64(), a[0]);
}
