#include "project/timeline.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "audio/music_clock.h"
#include "base/gl.h"
#include "tests/support/gl_test_context.h"

namespace {

struct FixedPlayTime : PlayTimeSource {
  int32_t ms = 0;
  int32_t playTimeMs() override { return ms; }
};

struct Call {
  float progress;
  int32_t clip;
  bool logicOpOff;
  bool maskOn;
};
std::vector<Call> calls;

// Records each call with the colour state it met, then leaves that state changed as clips may.
void recordClip(float progress, int32_t clip) {
  GLboolean mask[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  calls.push_back({progress, clip, glIsEnabled(GL_COLOR_LOGIC_OP) == GL_FALSE,
                   mask[0] && mask[1] && mask[2] && mask[3]});
  glEnable(GL_COLOR_LOGIC_OP);
  glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE);
}

class TimelinePass : public testing::Test {
 protected:
  void SetUp() override {
    KELVO_REQUIRE_GL(64, 64);
    setPlayTimeSource(&clock_);
    setRenderClip(recordClip);
    calls.clear();
    timeline.clipCount = 0;
  }
  void TearDown() override {
    setPlayTimeSource(nullptr);
    setRenderClip(nullptr);
  }
  void addClip(int32_t layer, float start, float end) {
    Clip& clip = timeline.clips[timeline.clipCount++];
    clip.layer = layer;
    clip.start = start;
    clip.end = end;
  }
  // Runs one pass at the play time whose position is (ms + 80) / 180000.
  std::vector<int32_t> runAt(int32_t ms) {
    clock_.ms = ms;
    calls.clear();
    runTimeline();
    std::vector<int32_t> order;
    for (const Call& c : calls) order.push_back(c.clip);
    return order;
  }
  FixedPlayTime clock_;
};

// Play time 89920 ms is position 0.5 exactly.
constexpr int32_t kHalf = 89920;

TEST_F(TimelinePass, LayersBeforeStreamOrder) {
  addClip(3, 0.0f, 1.0f);
  addClip(1, 0.0f, 1.0f);
  addClip(3, 0.0f, 1.0f);
  addClip(0, 0.0f, 1.0f);
  addClip(9, 0.0f, 1.0f);
  EXPECT_EQ(runAt(kHalf), (std::vector<int32_t>{3, 1, 0, 2, 4}));
  for (const Call& c : calls) EXPECT_EQ(c.progress, 0.5f);
}

TEST_F(TimelinePass, SpanIsOpenAtStartClosedAtEnd) {
  addClip(0, 0.25f, 0.5f);  // ends at the position: progress exactly 1
  addClip(0, 0.5f, 0.75f);  // starts at the position: not yet
  addClip(0, 0.1f, 0.7f);
  EXPECT_EQ(runAt(kHalf), (std::vector<int32_t>{0, 2}));
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].progress, 1.0f);
  EXPECT_FLOAT_EQ(calls[1].progress, 0.6666666865348816f);  // (0.5 - 0.1) / (0.7 - 0.1)
}

TEST_F(TimelinePass, ClipsThatCannotRun) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  addClip(10, 0.0f, 1.0f);
  addClip(-1, 0.0f, 1.0f);
  addClip(0, nan, 1.0f);
  addClip(0, 0.0f, nan);
  addClip(0, 0.75f, 0.25f);
  addClip(0, 0.5f, 0.5f);
  EXPECT_TRUE(runAt(kHalf).empty());
}

// The clock already includes 80 ms at play time 0, so a clip starting at 0 runs in the first frame.
TEST_F(TimelinePass, ClipFromZeroRunsInFirstFrame) {
  addClip(0, 0.0f, 1.0f);
  EXPECT_EQ(runAt(0), (std::vector<int32_t>{0}));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].progress, 0.0004444444493856281f);  // float(80 / 360000) / 0.5
}

TEST_F(TimelinePass, ResetsColourStateAroundClipsAndFogAfter) {
  addClip(0, 0.0f, 1.0f);
  addClip(0, 0.0f, 1.0f);
  glEnable(GL_COLOR_LOGIC_OP);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glEnable(GL_FOG);
  runAt(kHalf);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_TRUE(calls[0].logicOpOff);
  EXPECT_TRUE(calls[0].maskOn);
  // The second clip sees what the first left: the state is reset per pass, not per clip.
  EXPECT_FALSE(calls[1].logicOpOff);
  EXPECT_FALSE(calls[1].maskOn);
  GLboolean mask[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_FALSE(glIsEnabled(GL_COLOR_LOGIC_OP));
  EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);
  EXPECT_FALSE(glIsEnabled(GL_FOG));
}

}  // namespace
