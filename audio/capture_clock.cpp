/*
 * Computes each play time from the frame number itself, so truncation does not add up over frames.
 */
#include "audio/capture_clock.h"

#include <cmath>

int32_t capturePlayTimeMs(int64_t frame, int fps, int64_t fromMs) {
  const int64_t ms = fromMs + frame * 1000 / fps;
  return ms > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ms);
}

int64_t captureStartMs(double fromSeconds) { return std::llround(fromSeconds * 1000.0); }
