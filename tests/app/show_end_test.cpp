#include <gtest/gtest.h>

#include <memory>

#include "app/show_end.h"

namespace {
// Position of music time ms, as the clock gives it: float((ms + 80) / 360000) / 0.5.
float positionAt(double ms) { return static_cast<float>((ms + 80.0) / 360000.0) / 0.5f; }

void addClip(Timeline& t, int type, float start, float end) {
  Clip& c = t.clips[t.clipCount++];
  c.type = type;
  c.start = start;
  c.end = end;
}
}  // namespace

TEST(ShowEnd, EndClipThenMusicThenLastClip) {
  auto t = std::make_unique<Timeline>();
  addClip(*t, 0, 0.0f, positionAt(5000));
  // Without an end clip or music: after the last clip.
  ShowEnd end = findShowEnd(*t, -1.0);
  EXPECT_EQ(end.kind, ShowEnd::kLastClip);
  EXPECT_NEAR(end.seconds, 5.0, 1e-4);
  // 10 fps from 0: frames at 0, 100, ..., 5000 ms reach position(5000) and are drawn; 5100 is not.
  EXPECT_EQ(framesBeforeEnd(end, 10, 0.0), 51);
  // With music: its end, whatever the clips.
  end = findShowEnd(*t, 2.0);
  EXPECT_EQ(end.kind, ShowEnd::kMusicEnd);
  // 30 fps from 1.5 s: 1500 + trunc(n x 1000 / 30) < 2000 for n = 0..14.
  EXPECT_EQ(framesBeforeEnd(end, 30, 1.5), 15);
  // An end clip wins, the earliest of them.
  addClip(*t, 3, positionAt(1000), positionAt(3000));
  addClip(*t, 3, positionAt(800), positionAt(900));
  end = findShowEnd(*t, 2.0);
  EXPECT_EQ(end.kind, ShowEnd::kEndClip);
  EXPECT_NEAR(end.seconds, 0.8, 1e-4);
  // 10 fps: 0 .. 800 ms are drawn (the end clip runs once the position is past its start).
  EXPECT_EQ(framesBeforeEnd(end, 10, 0.0), 9);
  EXPECT_EQ(framesBeforeEnd(end, 10, 0.8), 1);
  EXPECT_EQ(framesBeforeEnd(end, 10, 0.9), 0);
  // An empty show has no end.
  EXPECT_EQ(findShowEnd(*std::make_unique<Timeline>(), -1.0).kind, ShowEnd::kNone);
}
