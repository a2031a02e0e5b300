// Clip and Timeline: the clips of the show and the pass that runs those whose span holds the
// current music position, layer by layer.
#pragma once
#include <cstdint>

constexpr int kMaxClips = 1024;
constexpr int kMaxClipParams = 512;
constexpr int kClipLayers = 10;

// A clip record: 517 words. The record keeps end before start (the stream has start first).
struct Clip {
  int32_t paramCount = 0;
  int32_t type = 0;
  int32_t layer = 0;
  float end = 0.0f;
  float start = 0.0f;
  union Param {
    int32_t i;
    float f;
  } params[kMaxClipParams];
};
static_assert(sizeof(Clip) == 517 * 4, "Clip is 517 words");

// A float clip parameter that means an integer, truncated toward zero. Defined for every float:
// NaN gives 0, values beyond the int range its nearest end.
int32_t clipParamToInt(float value);

struct Timeline {
  int32_t clipCount = 0;
  Clip clips[kMaxClips];
};
extern Timeline timeline;

// What the pass calls for every running clip; the app installs the clip renderer, tests a recorder.
using RenderClipFn = void (*)(float progress, int32_t clipIndex);
void setRenderClip(RenderClipFn fn);

// One timeline pass: updates MusicClock, runs layers 0..9 and their clips in stream order.
// Needs a current GL context (it resets the logic op, colour mask and fog).
void runTimeline();
