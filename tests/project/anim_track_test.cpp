/*
 * Checks evaluate() on keyed tracks against hand-worked values, NaN results, a sine and a
 * reference wrap loop, and checks the record that defaultTrack() returns. Tracks are built from
 * that default record by two small helpers, and a table of named cases feeds the main test. Local
 * time is repeat times t, reduced by whole units while above 1, and the mode then decides how the
 * keys around it are combined. Results are compared bit for bit where the arithmetic allows it,
 * and within a tolerance where sine or cosine is involved.
 */
#include "project/anim_track.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <utility>

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Slots past the given keys keep their default time and value, and an empty list gives a key count
// of 0. Nothing checks the list length, so it must not exceed kMaxTrackKeys.
AnimTrack makeTrack(std::initializer_list<std::pair<float, float>> keys, int mode = 0,
                    int repeat = 1, float scale = 1.0f) {
  AnimTrack track = defaultTrack();
  track.keyCount = static_cast<int32_t>(keys.size());
  track.mode = mode;
  track.repeat = repeat;
  track.scale = scale;
  int i = 0;
  for (auto [time, value] : keys) {
    track.times[i] = time;
    track.values[i] = value;
    ++i;
  }
  return track;
}

// The key count stays at the default 1, so the result is value times scale at any time: 1 and 15
// give 15.
AnimTrack scaledDefault(float value, float scale) {
  AnimTrack track = defaultTrack();
  track.values[0] = value;
  track.scale = scale;
  return track;
}

// Linear from 0 to 10 over one unit, so a result is ten times the wrapped local time. kCases
// copies both tracks during start-up, so they have to be defined before it.
const AnimTrack kRamp = makeTrack({{0.0f, 0.0f}, {1.0f, 10.0f}});
const AnimTrack kEased = makeTrack({{0.0f, 0.0f}, {1.0f, 10.0f}}, 1);

struct TrackCase {
  const char* name;
  AnimTrack track;
  float t;
  float expected;
  bool approximate;  // transcendental results: within a few float ulps
};

// Expected values worked out from the evaluation formulas (float32 rounding of repeat x t, the
// wrap by whole units, double intermediate arithmetic).
const TrackCase kCases[] = {
    {"default at 0", defaultTrack(), 0.0f, 0.0f, false},
    {"default at 0.7", defaultTrack(), 0.7f, 0.0f, false},
    {"default at -3", defaultTrack(), -3.0f, 0.0f, false},
    {"value 1 scale 15 at 0", scaledDefault(1.0f, 15.0f), 0.0f, 15.0f, false},
    {"value 1 scale 15 at 0.9", scaledDefault(1.0f, 15.0f), 0.9f, 15.0f, false},
    {"linear 0.25", kRamp, 0.25f, 2.5f, false},
    {"linear 1.0 stays at 1", kRamp, 1.0f, 10.0f, false},
    {"linear 1.5 wraps to 0.5", kRamp, 1.5f, 5.0f, false},
    {"linear negative t not wrapped, clamps", kRamp, -0.5f, 0.0f, false},
    {"negative mode is linear", makeTrack({{0.0f, 0.0f}, {1.0f, 10.0f}}, -4), 0.25f, 2.5f, false},
    {"scale applies", makeTrack({{0.0f, 0.0f}, {1.0f, 10.0f}}, 0, 1, -2.0f), 0.25f, -5.0f, false},
    {"eased 0.5", kEased, 0.5f, 5.0f, false},
    {"eased 0.25", kEased, 0.25f, 1.4644660949707031f, true},  // 10 (0.5 - 0.5 cos 45)
    {"repeat 4 at 0.3", makeTrack({{0.0f, 0.0f}, {1.0f, 10.0f}}, 0, 4), 0.3f, 2.000000476837158f,
     false},  // p = 1.2000000477 - 1
    {"repeat 7 at 2.9 wraps 20 times", makeTrack({{0.0f, 0.0f}, {1.0f, 10.0f}}, 0, 7), 2.9f,
     3.000011444091797f, false},
    {"repeat 2 at 0.5 gives p 1", makeTrack({{0.0f, 0.0f}, {1.0f, 10.0f}}, 0, 2), 0.5f, 10.0f,
     false},
    {"huge repeat wraps to 1", makeTrack({{0.0f, 0.0f}, {1.0f, 10.0f}}, 0, 100000000), 1.0f, 10.0f,
     false},
    {"repeat 0 at 0.6", makeTrack({{0.0f, 3.0f}, {1.0f, 7.0f}}, 0, 0), 0.6f, 3.0f, false},
    {"repeat 0 at 5", makeTrack({{0.0f, 3.0f}, {1.0f, 7.0f}}, 0, 0), 5.0f, 3.0f, false},
    {"clamp before first key", makeTrack({{0.2f, 3.0f}, {0.8f, 7.0f}}), 0.1f, 3.0f, false},
    {"clamp after last key", makeTrack({{0.2f, 3.0f}, {0.8f, 7.0f}}), 0.9f, 7.0f, false},
    {"equal times: lowest index on the key",
     makeTrack({{0.0f, 0.0f}, {0.5f, 4.0f}, {0.5f, 8.0f}, {1.0f, 10.0f}}), 0.5f, 4.0f, false},
    {"equal times: lowest index as lower key",
     makeTrack({{0.0f, 0.0f}, {0.5f, 4.0f}, {0.5f, 8.0f}, {1.0f, 10.0f}}), 0.75f, 7.0f, false},
    {"NaN time never brackets", makeTrack({{0.0f, 0.0f}, {kNaN, 100.0f}, {1.0f, 10.0f}}), 0.25f,
     2.5f, false},
    {"key count 0 ignores scale", makeTrack({}, 0, 1, 5.0f), 0.5f, 0.0f, false},
    {"key count 0 ignores mode 3", makeTrack({}, 3), 0.5f, 0.0f, false},
    {"mode 2 single key is 0", makeTrack({{0.0f, 5.0f}}, 2), 0.5f, 0.0f, false},
    // Even curve 0, odd curve -1: value = sin(1280 deg x p) x scale.
    {"mode 2 sine",
     makeTrack({{0.0f, 0.0f}, {0.0f, -1.0f}, {1.0f, 0.0f}, {1.0f, -1.0f}}, 2, 1, 2.0f), 0.1f,
     1.576021432876587f, true},
    // Even and odd curves equal: the sine drops out and shows the repeat applied a second time
    // (p = 0.6, the temporaries wrap 1.2 to 0.2).
    {"mode 2 repeats twice",
     makeTrack({{0.0f, 0.0f}, {0.0f, 0.0f}, {1.0f, 10.0f}, {1.0f, 10.0f}}, 2, 2), 0.3f,
     2.000000476837158f, false},
};

TEST(AnimTrack, EvaluatesTableOfCases) {
  for (const TrackCase& c : kCases) {
    float got = evaluate(c.track, c.t);
    // EXPECT_FLOAT_EQ accepts a difference of up to 4 ulps; the other cases must match exactly,
    // rounding of repeat times t included.
    if (c.approximate) {
      EXPECT_FLOAT_EQ(got, c.expected) << c.name;
    } else {
      EXPECT_EQ(got, c.expected) << c.name;
    }
  }
}

// NaN compares unequal even to itself, so these cases can't sit in the table and need isnan. Modes
// 3 and 7 give NaN when the track has keys, while the table expects 0 for mode 3 with none.
TEST(AnimTrack, NaNResults) {
  EXPECT_TRUE(std::isnan(evaluate(makeTrack({{0.0f, 0.0f}, {1.0f, 10.0f}}, 3), 0.5f)));
  EXPECT_TRUE(std::isnan(evaluate(makeTrack({{0.0f, 1.0f}}, 7), 0.5f)));
  // Two keys at the same time bracketing p divide 0 by 0.
  EXPECT_TRUE(std::isnan(evaluate(makeTrack({{0.5f, 4.0f}, {0.5f, 8.0f}}), 0.5f)));
  EXPECT_TRUE(std::isnan(evaluate(makeTrack({{0.5f, 4.0f}, {0.5f, 8.0f}}, 1), 0.5f)));
}

// Keys alternate between an even curve held at 0 and an odd curve held at -1, which leaves the
// bare sine. At t = 0.05 the angle is 64 degrees, giving about 0.899; at t = 1, which does not
// wrap, it is 1280 degrees, three turns and 200 degrees, giving about -0.342.
TEST(AnimTrack, MatchesSineOf1280DegreesAcrossOneUnit) {
  AnimTrack track = makeTrack({{0.0f, 0.0f}, {0.0f, -1.0f}, {1.0f, 0.0f}, {1.0f, -1.0f}}, 2);
  for (int i = 0; i <= 20; ++i) {
    float t = static_cast<float>(i) / 20.0f;
    float expected = static_cast<float>(std::sin(t * 1280.0 * M_PI / 180.0));
    // The tolerance is absolute because a few ulps would be too strict where the sine passes near
    // zero.
    EXPECT_NEAR(evaluate(track, t), expected, 1e-6f) << "t " << t;
  }
}

// The wrap is the plain loop "while p > 1: p = p - 1" in float; with keys (0,0),(1,1) the track
// returns the wrapped local time itself.
TEST(AnimTrack, WrapMatchesStepLoop) {
  AnimTrack identity = makeTrack({{0.0f, 0.0f}, {1.0f, 1.0f}});
  const int repeats[] = {1, 2, 3, 7, 13, 100, 999, 65536};
  for (int repeat : repeats) {
    identity.repeat = repeat;
    for (int i = 0; i <= 200; ++i) {
      float t = static_cast<float>(i) * 0.0173f;
      // The product is formed in double and rounded to float once, and volatile makes each step a
      // stored 32-bit value, so no extra precision carries over between subtractions. For repeat 7
      // and t = 1.73, p starts near 12.11 and drops to about 0.11 after twelve steps.
      volatile float p = static_cast<float>(static_cast<double>(repeat) * t);
      while (p > 1.0f) p = p - 1.0f;
      ASSERT_EQ(evaluate(identity, t), p) << "repeat " << repeat << " t " << t;
    }
  }
}

TEST(AnimTrack, DefaultTrackRecord) {
  AnimTrack track = defaultTrack();
  EXPECT_EQ(track.keyCount, 1);
  EXPECT_EQ(track.mode, 0);
  EXPECT_EQ(track.repeat, 1);
  EXPECT_EQ(track.scale, 1.0f);
  // All slots are checked, not just the one in use, because makeTrack overwrites only the slots it
  // is given keys for.
  for (int i = 0; i < kMaxTrackKeys; ++i) {
    EXPECT_EQ(track.times[i], 0.5f);
    EXPECT_EQ(track.values[i], 0.0f);
  }
}

}  // namespace
