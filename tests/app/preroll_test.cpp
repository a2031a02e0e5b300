// Play times of the pre-roll frames: the times the run's own clock gives the frames before its
// first, floored also before the start of the song.
#include <gtest/gtest.h>

#include "app/frame_driver.h"

TEST(Preroll, FramesBeforeTheFirstAreTheClocksOwnTimes) {
  const struct {
    int64_t frame;
    int k, fps;
    int64_t fromMs, expectedMs;
  } cases[] = {
      {0, 1, 60, 60000, 59983},   // 60000 + floor(-1000 / 60)
      {3600, 1, 60, 0, 59983},    // the same frame of a run from 0
      {3, 1, 30, 0, 66},          // floor(2000 / 30)
      {0, 8, 60, 0, -134},        // floor(-133.3): before the song, still on the grid
      {0, 3, 10, 250, -50},
      {10, 10, 25, 1000, 1000},
  };
  for (const auto& c : cases)
    EXPECT_EQ(prerollPlayTimeMs(c.frame, c.k, c.fps, c.fromMs), c.expectedMs) << c.frame << " " << c.k << " " << c.fps;
}
