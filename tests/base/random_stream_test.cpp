#include <gtest/gtest.h>
#include "base/random_stream.h"

// Worked by hand from state' = state * 214013 + 2531011 (mod 2^32), result = bits 16..30.
TEST(RandomStream, FirstDrawsAfterSeeds) {
  struct Case { uint32_t seed; int first; int second; };
  // seed 0: 2531011 = 0x00269EC3 -> 0x26 = 38; then 0x1E278E7A -> 0x1E27 = 7719.
  // seed 1: 0x0029E2C0 -> 41; then 0xC823F683 -> 0x4823 = 18467.
  // seed 10: 0x004746A5 -> 71; then 0xC2039ED4 -> 0x4203 = 16899.
  const Case cases[] = {{0, 38, 7719}, {1, 41, 18467}, {10, 71, 16899}};
  for (const Case& c : cases) {
    RandomStream::seed(c.seed);
    EXPECT_EQ(RandomStream::draw(), c.first) << "seed " << c.seed;
    EXPECT_EQ(RandomStream::draw(), c.second) << "seed " << c.seed;
  }
}

TEST(RandomStream, RangeAndReseedRepeats) {
  RandomStream::seed(12345);
  int a[8];
  for (int& v : a) {
    v = RandomStream::draw();
    EXPECT_GE(v, 0);
    EXPECT_LE(v, RandomStream::kMax);
  }
  RandomStream::seed(12345);
  for (int v : a) EXPECT_EQ(RandomStream::draw(), v);
}
