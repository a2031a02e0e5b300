// The clock of a headless capture: play time follows the frame counter, not the wall clock, so
// every run renders the same pictures.
#pragma once
#include <cstdint>

#include "audio/music_clock.h"

// Play time of frame n at fps: fromMs + n * 1000 / fps, the exact quotient truncated to whole
// ms (frame 1 at 30 fps is 33 ms, frame 2 is 66 ms, frame 3 is 100 ms). Needs fps > 0, n >= 0.
int32_t capturePlayTimeMs(int64_t frame, int fps, int64_t fromMs);

// Start position in whole ms for --from SECONDS (rounded to the nearest ms).
int64_t captureStartMs(double fromSeconds);

class CapturePlayTime : public PlayTimeSource {
 public:
  CapturePlayTime(int fps, double fromSeconds) : fps_(fps), fromMs_(captureStartMs(fromSeconds)) {}
  int32_t playTimeMs() override { return capturePlayTimeMs(frame_, fps_, fromMs_); }
  void setFrame(int64_t frame) { frame_ = frame; }
  void advance() { ++frame_; }  // after a frame is written: the next one's time
  int64_t frame() const { return frame_; }

 private:
  int fps_;
  int64_t fromMs_;
  int64_t frame_ = 0;
};
