// Warped grids and planes: corner formulas, the fast emitter against the reference, cell counts,
// the phase clock and the turned-over asset textures.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "audio/music_clock.h"
#include "base/shared_state.h"
#include "clips/effects.h"
#include "clips/warped_grid.h"
#include "tests/clips/clip_test_support.h"

using cliptest::FedVertex;

namespace {

// One expected corner: a and b count grid steps along x and z. Without ripple, 4 cells give x = a
// / 4 - 0.5, z = b / 4 - 0.5, s = 1 - a / 4 and t = b / 4, so corner (1, 2) has x -0.25, z 0, s
// 0.75, t 0.5, as in the mode 3 row. In the rippled rows only s and t move.
struct CornerCase {
  int mode;
  int a, b;
  float s, t, x, z;
};

// Amplitude 0.3, phase 123 (P = 1.23, W = 80 sin(-3.075 degrees)), 4 cells.
const CornerCase kCornerCases[] = {
    {0, 1, 2, 0.678979f, 0.501346f, -0.25f, 0.0f},
    {1, 1, 2, 0.646275f, 0.518454f, -0.25f, 0.0f},
    {1, 3, 4, 0.343630f, 0.901463f, 0.25f, 0.5f},
    {2, 1, 2, 0.507975f, 0.543058f, -0.25f, 0.0f},
    {3, 1, 2, 0.75f, 0.5f, -0.25f, 0.0f},  // no ripple
};

// Positions are compared exactly because quarters are exact in binary floating point; s and t get
// a tolerance because their expected values are rounded decimals.
TEST(WarpedGrid, CornersFollowTheRippleFormulas) {
  for (const CornerCase& c : kCornerCases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " corner " << c.a << "," << c.b);
    const GridCorner got = gridCorner(gridWarpFor(0.3f, c.mode, 123.0f, 4), c.a, c.b);
    EXPECT_NEAR(got.s, c.s, 1e-6);
    EXPECT_NEAR(got.t, c.t, 1e-6);
    EXPECT_EQ(got.x, c.x);
    EXPECT_EQ(got.y, 0.0f);
    EXPECT_EQ(got.z, c.z);
  }
}

// Holds buildGridCorners to gridCorner for modes 0 to 3. The byte comparison is stricter than ==,
// since it tells -0 from +0. The buffer is static because 256 cells need 4 * 256 * 256 = 262144
// corners, a lot for a stack.
TEST(WarpedGrid, FastCornersMatchTheReferenceBitForBit) {
  static GridCorner fast[4 * kMaxGridCells * kMaxGridCells];
  for (int mode = 0; mode <= 3; ++mode) {
    for (int cells : {1, 3, 64, 256}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << cells << " cells");
      const GridWarp warp = gridWarpFor(0.45f, mode, 731.5f, cells);
      ASSERT_EQ(buildGridCorners(warp, fast), 4 * cells * cells);
      int k = 0, mismatches = 0;
      for (int i = 0; i < cells; ++i) {
        for (int j = 0; j < cells; ++j) {
          // The order in which a cell's corners are emitted; k walks the fast array in step, so
          // reordering buildGridCorners shows up as mismatches.
          const int order[4][2] = {{i, j + 1}, {i + 1, j + 1}, {i + 1, j}, {i, j}};
          for (const auto& ab : order) {
            const GridCorner want = gridCorner(warp, ab[0], ab[1]);
            mismatches += std::memcmp(&want, &fast[k++], sizeof want) != 0;
          }
        }
      }
      EXPECT_EQ(mismatches, 0);
    }
  }
}

// Pins the corner order with literal values, independently of gridCorner: here s = 1 - a, t = b, x
// = a - 0.5 and z = b - 0.5.
TEST(WarpedGrid, OneCellSendsItsCornersInOrder) {
  GridCorner corners[4];
  ASSERT_EQ(buildGridCorners(gridWarpFor(0.0f, 3, 0.0f, 1), corners), 4);
  const float want[4][4] = {  // s, t, x, z of (0, 1), (1, 1), (1, 0), (0, 0)
      {1, 1, -0.5f, 0.5f}, {0, 1, 0.5f, 0.5f}, {0, 0, 0.5f, -0.5f}, {1, 0, -0.5f, -0.5f}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(corners[k].s, want[k][0]) << k;
    EXPECT_EQ(corners[k].t, want[k][1]) << k;
    EXPECT_EQ(corners[k].x, want[k][2]) << k;
    EXPECT_EQ(corners[k].z, want[k][3]) << k;
  }
}

// Negative exponents give no cells, 0 to 8 give that power of two, and larger ones stay at 256. At
// 2000 a 32-bit shift would be undefined, so the cap cannot wait until after a shift.
TEST(WarpedGrid, CellsAreAPowerOfTwoCappedAt256) {
  const int cases[][2] = {{-40, 0}, {-1, 0}, {0, 1}, {1, 2}, {6, 64}, {8, 256}, {9, 256}, {2000, 256}};
  for (const auto& c : cases) EXPECT_EQ(warpedGridCells(c[0]), c[1]) << "exponent " << c[0];
}

// Window positions expected in RippleMovesWithTheMusicClock are symmetric about this viewport's
// centre (512, 192), so they hold only for this size.
constexpr int kFedWidth = 1024;
constexpr int kFedHeight = 384;

class WarpedPlanesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KELVO_REQUIRE_GL(cliptest::kWindowWidth, cliptest::kWindowHeight);
    cliptest::prepareTables();
  }
  void TearDown() override {
    // The emitter choice outlives a test, and the pixel comparison ends with the immediate one
    // selected.
    setGridEmitter(GridEmitter::VertexArray);
    cliptest::prepareTables();
  }
  // The wide lens of the feedback tests: every tested grid lies inside the view volume.
  static void useWideLens() {
    displayMode.width = kFedWidth;
    displayMode.height = kFedHeight;
    glViewport(0, 0, kFedWidth, kFedHeight);
  }
  // One copy at distance 30 (spread -10), mode and texture as given, phase clock from MusicClock.
  static std::vector<FedVertex> oneCopy(int mode, int texture, float speed, int exponent) {
    return cliptest::distinctVertices(cliptest::recordPolygons(
        [&] { drawWarpedPlanes(-10.0f, 1.0f, 2.0f, mode, 0.0f, 1.0f, 1, 0, 0.0f, texture, speed, exponent); },
        8u << 20));
  }
};

// Exponent 0 is one cell with 4 corners, 9 is capped at 256 cells and so 257 grid points each way,
// and -1 draws nothing. Feedback reports polygons after clipping, so a grid reaching outside the
// view volume would give another count.
TEST_F(WarpedPlanesTest, GridExponentSetsTheCellsOfEachCopy) {
  useWideLens();
  const int cases[][2] = {{0, 4}, {9, 257 * 257}, {-1, 0}};  // exponent, distinct corners
  for (const auto& c : cases) {
    EXPECT_EQ(oneCopy(3, 0, 0.0f, c[0]).size(), static_cast<size_t>(c[1])) << "exponent " << c[0];
  }
}

struct FedCorner {
  float x, y, s, t;
};

// Finds a corner by window position, so callers do not depend on the order of the feedback. The
// result points into got and is valid only while that vector stays unchanged; null means no corner
// lies there.
const FedVertex* cornerAt(const std::vector<FedVertex>& got, float x, float y) {
  const auto it = std::find_if(got.begin(), got.end(), [&](const FedVertex& v) {
    return std::abs(v.x - x) < 0.01f && std::abs(v.y - y) < 0.01f;
  });
  return it == got.end() ? nullptr : &*it;
}

TEST_F(WarpedPlanesTest, AssetTexturesAreTurnedOver) {
  // The same image, red below its middle row and green above, as render target 1 and asset 0.
  const unsigned char red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255};
  cliptest::fillTexture(renderTargets[1], 16, 8, red, green);
  cliptest::fillTexture(textureSlot[0], 16, 8, red, green);
  MusicClock = 0.0f;
  // One cell, no ripple, at distance 30: the grid spans window rows 59 to 325, t from 0 to 1.
  struct Case {
    int texture;
    unsigned char lowRed, highRed;
  } cases[] = {{0, 255, 0}, {3, 0, 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "texture " << c.texture);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    drawWarpedPlanes(-10.0f, 1.0f, 2.0f, 3, 0.0f, 1.0f, 1, 0, 0.0f, c.texture, 0.0f, 0);
    glDisable(GL_TEXTURE_2D);
    // Row 100 lies at about t = (100 - 59) / 266 = 0.15. Texture 0 samples there and finds red;
    // texture 3 samples at 1 - t = 0.85 and finds green.
    EXPECT_EQ(testgl::readPixels(256, 100, 1, 1)[0], c.lowRed);
    EXPECT_EQ(testgl::readPixels(256, 290, 1, 1)[0], c.highRed);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), c.texture == 3 ? textureSlot[0] : renderTargets[1]);
    GLfloat matrix[16];
    glGetFloatv(GL_TEXTURE_MATRIX, matrix);
    // Element 5 is the t scale of the column-major matrix. The matrix is context state, so a flip
    // left in it would reach later draws.
    EXPECT_EQ(matrix[5], 1.0f) << "texture matrix left turned over";
  }
}

TEST_F(WarpedPlanesTest, RippleMovesWithTheMusicClock) {
  useWideLens();
  // Play time 921 ms: clock trunc(180000 * 1001 / 360000) = 500; speed 37 gives phase 185,
  // P = 1.85 and W = 80 sin(-4.625 degrees). Mode 2, one cell.
  MusicClock = musicClockFor(921);
  const FedCorner corners[4] = {{689.362f, 325.022f, 0.435068f, 0.985117f},
                                {334.638f, 325.022f, -0.560801f, 0.985117f},
                                {334.638f, 58.978f, -0.564932f, 0.0f},
                                {689.362f, 58.978f, 0.433688f, 0.0f}};
  const std::vector<FedVertex> got = oneCopy(2, 0, 37.0f, 0);
  ASSERT_EQ(got.size(), 4u);
  for (const FedCorner& c : corners) {
    const FedVertex* v = cornerAt(got, c.x, c.y);
    ASSERT_NE(v, nullptr) << c.x << ", " << c.y;
    EXPECT_NEAR(v->s, c.s, 1e-5);
    EXPECT_NEAR(v->t, c.t, 1e-5);
  }
  MusicClock = 0.0f;
}

TEST_F(WarpedPlanesTest, VertexArraysDrawTheSamePixelsAsImmediateMode) {
  // A checker texture shows any difference in the texture coordinates.
  std::vector<unsigned char> checker(64 * 64 * 4);
  // Squares of 4 x 4 texels alternate red 20 and 230 with green as the complement; blue is k %
  // 251, so texels within a square differ too.
  for (int k = 0; k < 64 * 64; ++k) {
    const unsigned char v = ((k % 64) / 4 + (k / 64) / 4) % 2 ? 230 : 20;
    checker[4 * k] = v;
    checker[4 * k + 1] = static_cast<unsigned char>(255 - v);
    checker[4 * k + 2] = static_cast<unsigned char>(k % 251);
    checker[4 * k + 3] = 255;
  }
  glBindTexture(GL_TEXTURE_2D, textureSlot[1]);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, checker.data());
  MusicClock = musicClockFor(61234);
  for (int mode = 0; mode <= 2; ++mode) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    std::vector<unsigned char> frames[2];
    for (int path = 0; path < 2; ++path) {
      setGridEmitter(path ? GridEmitter::Immediate : GridEmitter::VertexArray);
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      glEnable(GL_TEXTURE_2D);
      drawWarpedPlanes(2.0f, 5.0f, 1.0f, mode, 30.0f, 0.6f, 4, 1, 4.0f, 4, 13.0f, 6);
      glDisable(GL_TEXTURE_2D);
      frames[path] = testgl::readPixels(0, 0, cliptest::kWindowWidth, cliptest::kWindowHeight);
    }
    // Compared inside EXPECT_TRUE so that a failure does not print both frames byte by byte.
    EXPECT_TRUE(frames[0] == frames[1]);
    EXPECT_GT(std::count_if(frames[0].begin(), frames[0].end(), [](unsigned char v) { return v > 40; }), 1000);
  }
  MusicClock = 0.0f;
}

}  // namespace
