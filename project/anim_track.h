// AnimTrack: an animated number, up to 64 keys, evaluated at a time to a float.
//
// The record is 132 consecutive 32-bit words (key count, mode, repeat, 64 times, 64 values,
// scale) so whole tables of tracks reset and copy as plain memory.
#pragma once
#include <cstdint>

constexpr int kMaxTrackKeys = 64;

struct AnimTrack {
  int32_t keyCount = 1;
  int32_t mode = 0;     // 0 linear, 1 eased, 2 oscillating; < 0 as 0; > 2 gives NaN
  int32_t repeat = 1;   // times the keys run through in one unit of time
  float times[kMaxTrackKeys];
  float values[kMaxTrackKeys];
  float scale = 1.0f;
};
static_assert(sizeof(AnimTrack) == 132 * 4, "AnimTrack is 132 words");

// The default track: one key, linear, repeat 1, every time 0.5, every value 0, scale 1.
AnimTrack defaultTrack();

// Evaluates the track at time t (pure; the track is taken by value as the renderers copy it).
float evaluate(AnimTrack track, float t);
