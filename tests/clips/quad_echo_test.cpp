// Quad echo: the copies GL receives (feedback mode), their colour, placement and state.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "base/random_stream.h"
#include "base/shared_state.h"
#include "clips/effects.h"
#include "tests/clips/clip_test_support.h"

using cliptest::FedVertex;

namespace {

// A wide display mode so every tested quad lies inside the view volume: feedback then reports
// the corners themselves. The viewport matches it; feedback does not need the window to.
constexpr int kFedWidth = 1024;
constexpr int kFedHeight = 384;

class QuadEchoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KELVO_REQUIRE_GL(cliptest::kWindowWidth, cliptest::kWindowHeight);
    cliptest::prepareTables();
    displayMode.width = kFedWidth;
    displayMode.height = kFedHeight;
    glViewport(0, 0, kFedWidth, kFedHeight);
  }
  void TearDown() override { cliptest::prepareTables(); }
};

struct Corner {
  float x, y;
};

struct EchoCase {
  const char* name;
  float spread;
  int pattern;
  float twist;
  Corner corners[4];  // window positions, worked out from the 60-degree lens at distance 21 - spread
};

// One copy (n = 1, u = 1): the quad sits 21 - spread in front of the eye, shifted by the pattern.
const EchoCase kEchoCases[] = {
    {"plain", -3.0f, 0, 0.0f, {{290.297f, 25.723f}, {733.703f, 25.723f}, {733.703f, 358.277f}, {290.297f, 358.277f}}},
    {"twisted", -20.0f, 0, 90.0f, {{600.484f, 49.245f}, {600.484f, 334.755f}, {423.516f, 334.755f}, {423.516f, 49.245f}}},
    // sin(360) and cos(360) of radians: (0.9589, -0.2837).
    {"circle", -3.0f, 1, 0.0f, {{302.377f, 21.792f}, {745.782f, 21.792f}, {745.782f, 354.346f}, {302.377f, 354.346f}}},
    // Seed 3: draws 48 and 7196, offsets -3 * (48 / 1000) + 0.3 = 0.156 and -3 * (196 / 1000) + 0.3 = -0.288.
    {"jitter", -3.0f, 2, 0.0f, {{292.263f, 21.732f}, {735.668f, 21.732f}, {735.668f, 354.286f}, {292.263f, 354.286f}}},
    // Angle 2 * -10.125 * 360 = -7290 degrees, a quarter turn short of whole turns: offset (10.125, 0).
    {"spiral", -10.125f, 3, 0.0f, {{439.394f, 63.787f}, {781.297f, 63.787f}, {781.297f, 320.213f}, {439.394f, 320.213f}}},
};

std::vector<FedVertex> echoCorners(float spread, float count, int pattern, float twist) {
  return cliptest::distinctVertices(cliptest::recordPolygons([&] {
    drawQuadEcho(spread, count, 0.8f, pattern, twist, 0.7f, 4, 5, 3);
  }));
}

}  // namespace

TEST_F(QuadEchoTest, OneCopySitsAtTheLastStepWithHalfBrightness) {
  for (const EchoCase& c : kEchoCases) {
    SCOPED_TRACE(c.name);
    const std::vector<FedVertex> got = echoCorners(c.spread, 1.0f, c.pattern, c.twist);
    ASSERT_EQ(got.size(), 4u);
    for (const Corner& want : c.corners) {
      const auto match = std::find_if(got.begin(), got.end(), [&](const FedVertex& v) {
        return std::abs(v.x - want.x) < 0.01f && std::abs(v.y - want.y) < 0.01f;
      });
      ASSERT_NE(match, got.end()) << "no corner at " << want.x << ", " << want.y;
      // grey (1 - 0.5) / 1 * 0.8, alpha 0.7; texture corners 0 or 1 following the quad's corners
      EXPECT_FLOAT_EQ(match->r, 0.4f);
      EXPECT_FLOAT_EQ(match->g, 0.4f);
      EXPECT_FLOAT_EQ(match->b, 0.4f);
      EXPECT_FLOAT_EQ(match->a, 0.7f);
      EXPECT_TRUE(match->s == 0.0f || match->s == 1.0f);
      EXPECT_TRUE(match->t == 0.0f || match->t == 1.0f);
    }
  }
}

TEST_F(QuadEchoTest, CopiesDimFromNearlyFullToHalf) {
  // n = 4: copy r has grey (4 - r / 2) / 4 * 0.8, in drawing order.
  const auto polygons = cliptest::recordPolygons([] { drawQuadEcho(-3.0f, 4.0f, 0.8f, 0, 0.0f, 1.0f, 1, 1, 3); });
  std::vector<float> greys;
  for (const auto& p : polygons) {
    if (greys.empty() || greys.back() != p[0].r) greys.push_back(p[0].r);
  }
  ASSERT_EQ(greys.size(), 4u);
  const float want[4] = {0.7f, 0.6f, 0.5f, 0.4f};
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(greys[k], want[k]) << "copy " << k + 1;
}

TEST_F(QuadEchoTest, NoCopiesDrawNothing) {
  EXPECT_TRUE(cliptest::recordPolygons([] { drawQuadEcho(-3.0f, 0.0f, 1.0f, 0, 0.0f, 1.0f, 1, 1, 3); }).empty());
}

TEST_F(QuadEchoTest, JitterIsTheSameEveryFrame) {
  const auto first = echoCorners(-3.0f, 5.0f, 2, 0.0f);
  for (int k = 0; k < 7; ++k) RandomStream::draw();  // other users of the stream in between
  const auto second = echoCorners(-3.0f, 5.0f, 2, 0.0f);
  ASSERT_EQ(first.size(), 20u);
  ASSERT_EQ(second.size(), first.size());
  for (size_t k = 0; k < first.size(); ++k) {
    EXPECT_EQ(first[k].x, second[k].x);
    EXPECT_EQ(first[k].y, second[k].y);
  }
}

TEST_F(QuadEchoTest, PatternAboveThreeSetsStateButDrawsNothing) {
  glBlendFunc(GL_ONE, GL_ONE);
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_TRUE(cliptest::recordPolygons([] { drawQuadEcho(-3.0f, 3.0f, 1.0f, 4, 0.0f, 1.0f, 2, 7, 5); }).empty());
  GLint source = 0, dest = 0, bound = 0;
  glGetIntegerv(GL_BLEND_SRC, &source);
  glGetIntegerv(GL_BLEND_DST, &dest);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(source, GL_DST_COLOR);
  EXPECT_EQ(dest, GL_ONE_MINUS_DST_ALPHA);
  EXPECT_EQ(static_cast<GLuint>(bound), textureSlot[2]);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
}

TEST(ClipTexture, NumbersSelectRenderTargetsThenAssetSlots) {
  const GLuint rt1 = renderTargets[1], rt3 = renderTargets[3];
  const GLuint first = textureSlot[0], last = textureSlot[kMaxAssets - 1];
  renderTargets[1] = 101;
  renderTargets[3] = 103;
  textureSlot[0] = 200;
  textureSlot[kMaxAssets - 1] = 263;
  EXPECT_EQ(clipTexture(0), 101u);
  EXPECT_EQ(clipTexture(2), 103u);
  EXPECT_EQ(clipTexture(3), 200u);
  EXPECT_EQ(clipTexture(3 + kMaxAssets - 1), 263u);
  EXPECT_EQ(clipTexture(3 + kMaxAssets), 0u);
  EXPECT_EQ(clipTexture(-1), 0u);
  renderTargets[1] = rt1;
  renderTargets[3] = rt3;
  textureSlot[0] = first;
  textureSlot[kMaxAssets - 1] = last;
}
