// The transport against a music that records what it is asked and a clock the test moves.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "edit/transport.h"

namespace {

// The music: its clock runs from the last seek at the fake wall clock's pace while it is heard.
struct FakeMusic {
  double wallMs = 0.0;
  double positionMs = 0.0;  // at seekWallMs
  double seekWallMs = 0.0;
  bool silent = false;
  std::vector<double> seeks;  // seconds asked
};
FakeMusic g_music;

edit::MusicCalls fakeCalls() {
  edit::MusicCalls c;
  c.playTimeMs = [] {
    return static_cast<int32_t>(std::floor(g_music.positionMs + (g_music.wallMs - g_music.seekWallMs)));
  };
  c.seek = [](double seconds) {
    g_music.seeks.push_back(seconds);
    g_music.positionMs = seconds * 1000.0;
    g_music.seekWallMs = g_music.wallMs;
  };
  c.pause = [](bool silent) { g_music.silent = silent; };
  c.nowMs = [] { return g_music.wallMs; };
  return c;
}

class TransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_music = FakeMusic{};
    transport.attach(fakeCalls(), 0);
  }
  edit::Transport transport;
};

TEST_F(TransportTest, PauseHoldsTheClockAndResumesTheMusicWhereItHeld) {
  g_music.wallMs = 1234.0;
  EXPECT_EQ(transport.playTimeMs(), 1234);
  transport.togglePause();
  EXPECT_TRUE(g_music.silent);
  g_music.wallMs = 5000.0;  // the music's own clock would have run on
  EXPECT_EQ(transport.playTimeMs(), 1234);
  EXPECT_EQ(transport.playTimeMs(), 1234);
  transport.togglePause();
  EXPECT_FALSE(g_music.silent);
  ASSERT_EQ(g_music.seeks.size(), 1u);
  EXPECT_DOUBLE_EQ(g_music.seeks[0], 1.234);  // back to the held sample, not where it drifted
  EXPECT_EQ(transport.playTimeMs(), 1234);
  g_music.wallMs += 100.0;
  EXPECT_EQ(transport.playTimeMs(), 1334);
}

TEST_F(TransportTest, SeekLandsOnTheTargetPlayingOrPaused) {
  transport.seekTo(10000);
  EXPECT_EQ(transport.playTimeMs(), 10000);
  EXPECT_DOUBLE_EQ(g_music.seeks.back(), 10.0);
  transport.togglePause();
  transport.seekTo(-500);  // before the start: the start
  EXPECT_EQ(transport.playTimeMs(), 0);
  transport.seekTo(42123);
  g_music.wallMs += 1000.0;
  EXPECT_EQ(transport.playTimeMs(), 42123);
  EXPECT_EQ(g_music.seeks.size(), 1u);  // paused: the music moves only when it plays again
  transport.togglePause();
  EXPECT_DOUBLE_EQ(g_music.seeks.back(), 42.123);
}

// The av offset: the music's clock reads its position less the offset, so showing ms plays
// ms + offset.
TEST_F(TransportTest, SeekPlaysTheMusicAheadByTheAvOffset) {
  transport.attach(fakeCalls(), 200);
  transport.seekTo(3000);
  EXPECT_DOUBLE_EQ(g_music.seeks.back(), 3.2);
}

TEST_F(TransportTest, SlowerSpeedsRunThePictureAloneAndFullSpeedResyncsTheMusic) {
  g_music.wallMs = 1000.0;
  transport.slower();
  EXPECT_EQ(transport.speedShift(), 1);
  EXPECT_TRUE(g_music.silent);
  g_music.wallMs = 1400.0;
  EXPECT_EQ(transport.playTimeMs(), 1200);  // 400 ms at 1/2
  transport.slower();
  transport.slower();
  transport.slower();  // 1/8 is the slowest
  EXPECT_EQ(transport.speedShift(), edit::kSlowestSpeedShift);
  g_music.wallMs = 2200.0;
  EXPECT_EQ(transport.playTimeMs(), 1300);  // 800 ms at 1/8
  transport.faster();
  transport.faster();
  EXPECT_TRUE(g_music.silent);
  transport.faster();
  EXPECT_EQ(transport.speedShift(), 0);
  EXPECT_FALSE(g_music.silent);
  EXPECT_DOUBLE_EQ(g_music.seeks.back(), 1.3);
  transport.faster();  // 1 is the fastest
  EXPECT_EQ(transport.speedShift(), 0);
  EXPECT_EQ(transport.playTimeMs(), 1300);
}

TEST_F(TransportTest, LoopJumpsBackFromItsOutPointOnlyWhenOnAndValid) {
  transport.seekTo(2000);
  transport.setLoopIn();
  transport.seekTo(3500);
  transport.setLoopOut();
  EXPECT_EQ(transport.loopJump(), -1);  // off
  transport.toggleLoop();
  EXPECT_EQ(transport.loopJump(), 2000);  // at the out point
  transport.seekTo(3499);
  EXPECT_EQ(transport.loopJump(), -1);
  g_music.wallMs += 1.0;
  EXPECT_EQ(transport.loopJump(), 2000);
  transport.seekTo(1000);
  transport.setLoopOut();  // out before in: no span, no jump
  transport.seekTo(5000);
  EXPECT_FALSE(transport.loopValid());
  EXPECT_EQ(transport.loopJump(), -1);
}

}  // namespace
