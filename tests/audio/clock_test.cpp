// The show clock: formula edge cases, and the capture clock that drives it frame by frame.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/capture_clock.h"
#include "audio/music_clock.h"

namespace {

// A fixed play time, as a test's clock source.
struct FixedPlayTime : PlayTimeSource {
  int32_t ms = 0;
  int32_t playTimeMs() override { return ms; }
};

class ClockTest : public ::testing::Test {
 protected:
  void TearDown() override { setPlayTimeSource(nullptr); }
};

TEST_F(ClockTest, PlayTimeZeroAlreadyPastTimelineStart) {
  FixedPlayTime source;
  setPlayTimeSource(&source);
  EXPECT_EQ(updateMusicClock(), static_cast<float>(80.0 / 360000.0));
  EXPECT_EQ(MusicClock, static_cast<float>(80.0 / 360000.0));
  EXPECT_NEAR(timelinePosition(), 0.000444, 1e-6);
  EXPECT_GT(timelinePosition(), 0.0f);
}

TEST_F(ClockTest, ThreeMinutesIsOneTimelineUnit) {
  FixedPlayTime source;
  source.ms = 180000 - 80;
  setPlayTimeSource(&source);
  updateMusicClock();
  EXPECT_EQ(MusicClock, 0.5f);
  EXPECT_NEAR(timelinePosition(), 1.0f, 1e-7f);
}

// The 80 ms are added in 64 bits: the largest play time still gives (2^31 - 1 + 80) / 360000.
TEST_F(ClockTest, LargestPlayTimeDoesNotOverflow) {
  EXPECT_EQ(musicClockFor(2147483647), static_cast<float>(2147483727.0 / 360000.0));
  EXPECT_EQ(musicClockFor(-2147483647 - 1), static_cast<float>(-2147483568.0 / 360000.0));
}

TEST_F(ClockTest, NoSourceMeansPlayTimeZero) {
  setPlayTimeSource(nullptr);
  EXPECT_EQ(updateMusicClock(), static_cast<float>(80.0 / 360000.0));
}

// Frame n at fps shows play time from + n * 1000 / fps, truncated to whole ms.
TEST(CaptureClock, FrameTimesTruncateTheExactQuotient) {
  struct Case {
    int64_t frame;
    int fps;
    int64_t fromMs;
    int32_t expected;
  } cases[] = {
      {0, 30, 0, 0},          {1, 30, 0, 33},      {2, 30, 0, 66},      {3, 30, 0, 100},
      {9, 30, 0, 300},        {1, 60, 0, 16},      {59, 60, 0, 983},    {7, 24, 0, 291},
      {0, 30, 60000, 60000},  {2, 30, 60000, 60066}, {1, 7, 500, 642},
      {4000000, 1, 0, 2147483647},  // beyond the int32 range the time holds at the largest value
  };
  for (const Case& c : cases) {
    EXPECT_EQ(capturePlayTimeMs(c.frame, c.fps, c.fromMs), c.expected)
        << "frame " << c.frame << " at " << c.fps << " fps from " << c.fromMs;
  }
}

TEST(CaptureClock, StartPositionRoundsToNearestMs) {
  EXPECT_EQ(captureStartMs(60.0), 60000);
  EXPECT_EQ(captureStartMs(1.5), 1500);
  EXPECT_EQ(captureStartMs(0.0004), 0);
  EXPECT_EQ(captureStartMs(0.0006), 1);
}

// Ten frames at 30 fps drive the show clock with play times 0, 33, 66, ... ms; --from 60 moves
// the first frame to 60 s.
TEST_F(ClockTest, CaptureSourceDrivesMusicClock) {
  CapturePlayTime capture(30, 0.0);
  setPlayTimeSource(&capture);
  const int32_t expectedMs[10] = {0, 33, 66, 100, 133, 166, 200, 233, 266, 300};
  for (int32_t ms : expectedMs) {
    EXPECT_EQ(updateMusicClock(), static_cast<float>((ms + 80) / 360000.0)) << "frame " << capture.frame();
    capture.advance();
  }
  CapturePlayTime fromSixty(30, 60.0);
  setPlayTimeSource(&fromSixty);
  EXPECT_EQ(updateMusicClock(), static_cast<float>(60080 / 360000.0));
  fromSixty.setFrame(1);
  EXPECT_EQ(updateMusicClock(), static_cast<float>(60113 / 360000.0));
}

}  // namespace
