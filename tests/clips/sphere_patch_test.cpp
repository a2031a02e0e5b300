// The sphere-face patch: corners on the unit sphere, texture coordinates from the flat grid.
#include <cmath>

#include <gtest/gtest.h>

#include "scene/sphere_patch.h"
#include "tests/clips/clip_test_support.h"

namespace {

TEST(SpherePatch, CornersAreUnitLengthWithInsetTextureCoordinates) {
  const float r3 = 0.57735027f;  // 1 / sqrt(3)
  const struct {
    float gx, gy;
    SpherePatchCorner want;
  } cases[] = {
      {-0.5f, -0.5f, {0.000995f, 0.000995f, -r3, -r3, -r3}},
      {0.5f, -0.5f, {0.995995f, 0.000995f, r3, -r3, -r3}},
      {0.0f, 0.0f, {0.498495f, 0.498495f, 0.0f, 0.0f, -1.0f}},
      // (0.3, 0.4, -0.5) has length sqrt(0.5)
      {0.3f, 0.4f, {0.796995f, 0.896495f, 0.42426407f, 0.56568542f, -0.70710678f}},
  };
  for (const auto& c : cases) {
    const SpherePatchCorner got = spherePatchCorner(c.gx, c.gy);
    EXPECT_NEAR(got.s, c.want.s, 1e-6) << c.gx << ", " << c.gy;
    EXPECT_NEAR(got.t, c.want.t, 1e-6) << c.gx << ", " << c.gy;
    EXPECT_NEAR(got.x, c.want.x, 1e-6) << c.gx << ", " << c.gy;
    EXPECT_NEAR(got.y, c.want.y, 1e-6) << c.gx << ", " << c.gy;
    EXPECT_NEAR(got.z, c.want.z, 1e-6) << c.gx << ", " << c.gy;
  }
}

TEST(SpherePatch, DrawsTenByTenCellsOnTheSphere) {
  KELVO_REQUIRE_GL(cliptest::kWindowWidth, cliptest::kWindowHeight);
  // Identity transforms and a 200 x 200 viewport: window x = 100 (x + 1), window z = (z + 1) / 2.
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glViewport(0, 0, 200, 200);
  const auto polygons = cliptest::recordPolygons([] { drawSphereFacePatch(); });
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glViewport(0, 0, cliptest::kWindowWidth, cliptest::kWindowHeight);

  const auto corners = cliptest::distinctVertices(polygons);
  ASSERT_EQ(corners.size(), 121u);  // 11 x 11 grid points
  float lowS = 1, highS = 0;
  for (const auto& v : corners) {
    const double x = v.x / 100.0 - 1.0, y = v.y / 100.0 - 1.0, z = 2.0 * v.z - 1.0;
    EXPECT_NEAR(x * x + y * y + z * z, 1.0, 1e-4);
    // The texture coordinate gives back the flat grid point the corner was pushed out from.
    const double gx = v.s / 0.995 - 0.501, gy = v.t / 0.995 - 0.501;
    const double length = std::sqrt(gx * gx + gy * gy + 0.25);
    EXPECT_NEAR(x, gx / length, 1e-4);
    EXPECT_NEAR(y, gy / length, 1e-4);
    lowS = std::min(lowS, v.s);
    highS = std::max(highS, v.s);
  }
  EXPECT_NEAR(lowS, 0.000995f, 1e-6);
  EXPECT_NEAR(highS, 0.995995f, 1e-6);
}

}  // namespace
