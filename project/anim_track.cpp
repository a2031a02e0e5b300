// Track evaluation: bracketing keys, linear / eased / oscillating interpolation, repeat and scale.
#include "project/anim_track.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

// Floats at or above this are whole numbers whose wrap by repeated "p - 1" would stall.
constexpr float kWholeFloats = 16777216.0f;  // 2^24

// Local time: repeat x t rounded to float, then wrapped while above 1.
// Below 2^24 every step p - 1 is exact, so k steps give exactly p - k with k = ceil(p - 1);
// that closed form keeps the result bit-identical to the step loop without its cost.
float localTime(int32_t repeat, float t) {
  float p = static_cast<float>(static_cast<double>(repeat) * static_cast<double>(t));
  if (!(p > 1.0f)) return p;  // 1.0, negatives and NaN stay
  if (p < kWholeFloats) {
    double steps = std::ceil(static_cast<double>(p) - 1.0);
    return static_cast<float>(static_cast<double>(p) - steps);
  }
  // Every float here is a whole number, which wraps to 1.0; infinity has no phase.
  if (std::isinf(p)) return std::numeric_limits<float>::quiet_NaN();
  return 1.0f;
}

// Linear and eased interpolation between the bracketing keys (modes 0, 1 and negative).
double interpolate(const AnimTrack& track, int n, float p) {
  int lo = 0;
  float a = track.times[0];
  int hi = n - 1;
  float b = track.times[n - 1];
  for (int i = 0; i < n; ++i) {
    float time = track.times[i];
    if (time <= p && time > a) {
      a = time;
      lo = i;
    }
    if (time >= p && time < b) {
      b = time;
      hi = i;
    }
  }
  double vl = track.values[lo];
  double vh = track.values[hi];
  if (lo == hi) return vh;
  double along = static_cast<double>(p) - a;
  double span = static_cast<double>(b) - a;
  if (track.mode == 1) {
    double u = along / span;
    double w = 0.5 + 0.5 * std::sin((u * 180.0 - 90.0) / kDegreesPerRadian);
    return static_cast<float>(vl + w * (vh - vl));
  }
  return vl + (vh - vl) * along / span;
}

// Oscillating: even keys give the centre curve, odd keys the curve reached at s = -1.
double oscillate(const AnimTrack& track, int n, float p) {
  AnimTrack even{};
  AnimTrack odd{};
  even.keyCount = odd.keyCount = n / 2;
  even.mode = odd.mode = 0;
  even.repeat = odd.repeat = track.repeat;
  even.scale = odd.scale = 1.0f;
  for (int i = 0; i + 1 < n; i += 2) {
    even.times[i / 2] = track.times[i];
    even.values[i / 2] = track.values[i];
    odd.times[i / 2] = track.times[i + 1];
    odd.values[i / 2] = track.values[i + 1];
  }
  // The wrapped local time is passed on, so the temporaries apply the repeat once more.
  double re = evaluate(even, p);
  double ro = evaluate(odd, p);
  double s = std::sin(static_cast<double>(p) * 1280.0 / kDegreesPerRadian);
  return static_cast<float>(re + s * (re - ro));
}

}  // namespace

AnimTrack defaultTrack() {
  AnimTrack track;
  track.keyCount = 1;
  track.mode = 0;
  track.repeat = 1;
  std::fill(track.times, track.times + kMaxTrackKeys, 0.5f);
  std::fill(track.values, track.values + kMaxTrackKeys, 0.0f);
  track.scale = 1.0f;
  return track;
}

float evaluate(AnimTrack track, float t) {
  float p = localTime(track.repeat, t);
  if (track.keyCount <= 0) return 0.0f;
  // The record holds at most 64 keys; a larger count never reads past it.
  int n = std::min(track.keyCount, kMaxTrackKeys);
  double value;
  if (track.mode == 2) {
    value = oscillate(track, n, p);
  } else if (track.mode > 2) {
    value = std::numeric_limits<double>::quiet_NaN();
  } else {
    value = interpolate(track, n, p);
  }
  return static_cast<float>(value * track.scale);
}
