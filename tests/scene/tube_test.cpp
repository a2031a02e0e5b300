// Tube noise and the recorded tube quads (no GL).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "scene/tube.h"

namespace {

// Degrees per radian. plainPoint divides by it to turn an angle into radians, so 180 becomes about
// 3.14159.
constexpr double kDeg = 57.29577951308232;

// Keeps the corners in the order they arrive, so corner c of quad i is vertices[4 * i + c]. The
// count list starts with one open entry that quad() increments, and endStrip() closes it by
// opening the next.
struct Recording final : TubeSink {
  std::vector<TubeVertex> vertices;
  std::vector<int> quadsPerStrip{0};
  void quad(const TubeVertex corners[4]) override {
    vertices.insert(vertices.end(), corners, corners + 4);
    ++quadsPerStrip.back();
  }
  void endStrip() override { quadsPerStrip.push_back(0); }
  // The last entry belongs to the strip still open and is left out: 160 endStrip() calls leave 161
  // entries.
  int strips() const { return static_cast<int>(quadsPerStrip.size()) - 1; }
};

// wobblePhase is global and keeps its value after the build, so tubeNoise and plainTube calls that
// follow use the same phase until something sets it again.
Recording record(float a, float b, float c, int m, int n, float wobble) {
  wobblePhase = wobble;
  Recording r;
  buildTube(a, b, c, m, n, r);
  return r;
}

// The plain walk: every corner evaluates its three noise values. Levels, radii and the height
// term are double; the noise takes h / 32 as a float; corners, normals and texture coordinates
// are rounded when stored.
void plainPoint(double h, double r, int phi, int m, float out[3]) {
  const double q = h / 32.0;
  const float p = static_cast<float>(q);
  out[0] = static_cast<float>(std::sin(phi / kDeg) * r + tubeNoise(p, -3 * m));
  out[1] = static_cast<float>(tubeNoise(p, -2 * m) + 16.0 * q);
  out[2] = static_cast<float>(std::cos(phi / kDeg) * r + tubeNoise(p, -8 * m));
}

std::vector<TubeVertex> plainTube(float a, float b, float c, int m, int n) {
  std::vector<TubeVertex> out;
  const double L = 32.0 * a, e = c * 0.25;
  const int delta = 360 / n;
  auto radius = [&](double h) { return (L - h) * 3 / L * 0.1 * b; };
  double h = 0.05;
  if (!(L > 0.05)) return out;
  do {
    int theta = 360;
    do {
      TubeVertex v[4];
      plainPoint(h, radius(h), theta, m, v[0].position);
      plainPoint(h - e, radius(h - e), theta, m, v[1].position);
      plainPoint(h - e, radius(h - e), theta + delta, m, v[2].position);
      plainPoint(h, radius(h), theta + delta, m, v[3].position);
      double u[3], w[3];
      for (int k = 0; k < 3; ++k) {
        u[k] = static_cast<double>(v[0].position[k]) - v[1].position[k];
        w[k] = static_cast<double>(v[1].position[k]) - v[2].position[k];
      }
      const float nrm[3] = {static_cast<float>(u[1] * w[2] - u[2] * w[1]), static_cast<float>(u[2] * w[0] - u[0] * w[2]),
                            static_cast<float>(u[0] * w[1] - u[1] * w[0])};
      const float tex[4][2] = {{static_cast<float>((theta + delta) / 360.0), static_cast<float>((h + e) / 10.0)},
                               {static_cast<float>((theta + delta) / 360.0), static_cast<float>(h / 10.0)},
                               {static_cast<float>(theta / 360.0), static_cast<float>(h / 10.0)},
                               {static_cast<float>(theta / 360.0), static_cast<float>((h + e) / 10.0)}};
      for (int i = 0; i < 4; ++i) {
        std::memcpy(v[i].normal, nrm, sizeof nrm);
        std::memcpy(v[i].texCoord, tex[i], sizeof tex[i]);
        out.push_back(v[i]);
      }
      theta -= delta;
    } while (theta > 0);
    h = h + e;
  } while (h < L);
  return out;
}

TEST(TubeNoise, MatchesFormula) {
  struct Case {
    float p;
    int seed;
    float wobble;
    float expected;
  };
  // Worked out in double, the result rounded to float (tests/support/expected_precision.py).
  const Case cases[] = {{0.1f, 5, 0.0f, -0.187581778f},
                        {0.37f, -4, 128.0f, -2.11774945f},
                        {0.02f, 0, 3.5f, 0.116149165f},
                        {0.4375f, 7, 200.0f, -0.562751889f}};
  for (const Case& c : cases) {
    wobblePhase = c.wobble;
    EXPECT_EQ(tubeNoise(c.p, c.seed), c.expected) << c.p << " " << c.seed;
    EXPECT_EQ(tubeNoise(c.p, c.seed), tubeNoise(c.p, c.seed));
  }
}

TEST(Tube, FirstQuadMatchesFormula) {
  // a 0.5, b 2, c 0.4, seed 3, 7 sides, W 64: L 16, step 0.1, 160 strips of 8 quads.
  const Recording r = record(0.5f, 2.0f, 0.4f, 3, 7, 64.0f);
  ASSERT_EQ(r.strips(), 160);
  ASSERT_GE(r.vertices.size(), 4u);
  // Corners and normal worked out in double, rounded when stored (tests/support/expected_precision.py).
  const float A[3] = {-0.00135482696f, 0.0306635797f, 0.600488544f};
  const float B[3] = {0.00101013773f, -0.0305268206f, 0.599520385f};
  const float C[3] = {0.468754858f, -0.0305268206f, 0.376417637f};
  const float N[3] = {0.0136517463f, 7.47792146e-05f, 0.0286214873f};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(r.vertices[0].position[k], A[k]) << k;
    EXPECT_EQ(r.vertices[1].position[k], B[k]) << k;
    EXPECT_EQ(r.vertices[2].position[k], C[k]) << k;
    EXPECT_EQ(r.vertices[0].normal[k], N[k]) << k;
  }
  EXPECT_FLOAT_EQ(r.vertices[0].texCoord[0], 411.0f / 360.0f);
  EXPECT_FLOAT_EQ(r.vertices[0].texCoord[1], 0.015f);
  EXPECT_FLOAT_EQ(r.vertices[2].texCoord[0], 1.0f);
  EXPECT_FLOAT_EQ(r.vertices[2].texCoord[1], 0.005f);
}

TEST(Tube, RingsAroundTheAxis) {
  struct Case {
    int sides;
    int quadsPerRing;
    int lastTheta;  // angle of the last quad's far corners C and D
  };
  // Angles step down from 360 while above 0. Seven sides visit 360, 309, 258, 207, 156, 105, 54
  // and 3, which is one quad more than the side count.
  const Case cases[] = {{2, 2, 180}, {7, 8, 3}, {6, 6, 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sides);
    const Recording r = record(0.2f, 1.0f, 1.0f, 2, c.sides, 10.0f);
    ASSERT_GT(r.strips(), 1);
    for (int s = 0; s < r.strips(); ++s) EXPECT_EQ(r.quadsPerStrip[s], c.quadsPerRing);
    const int delta = 360 / c.sides;
    EXPECT_FLOAT_EQ(r.vertices[0].texCoord[0], (360 + delta) / 360.0f);
    // Corner C of the ring's last quad: for 8 quads that is vertex 7 * 4 + 2 = 30.
    EXPECT_FLOAT_EQ(r.vertices[(c.quadsPerRing - 1) * 4 + 2].texCoord[0], c.lastTheta / 360.0f);
  }
  // Two sides: both quads of a strip pass through the same two ring points, a flat ribbon.
  const Recording ribbon = record(0.2f, 1.0f, 1.0f, 2, 2, 10.0f);
  const TubeVertex* q0 = &ribbon.vertices[0];
  const TubeVertex* q1 = &ribbon.vertices[4];
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(q0[0].position[k], q1[3].position[k], 1e-6);  // angle 360
    EXPECT_NEAR(q0[3].position[k], q1[0].position[k], 1e-6);  // angle 540 = angle 180
  }
}

TEST(Tube, ShortTubeAndBadSidesDrawNothing) {
  EXPECT_TRUE(record(0.001f, 1.0f, 1.0f, 1, 5, 0.0f).vertices.empty());  // L = 0.032
  EXPECT_TRUE(record(0.5f, 1.0f, 1.0f, 1, 361, 0.0f).vertices.empty());  // integer step 0
  EXPECT_FALSE(record(0.5f, 1.0f, 1.0f, 1, 360, 0.0f).vertices.empty());
  // A step too small to advance the level (in double) still ends, and a tube of a huge number
  // of steps stops at 65 536 strips.
  EXPECT_EQ(record(0.5f, 1.0f, 1e-20f, 1, 4, 0.0f).strips(), 1);
  EXPECT_EQ(record(0.5f, 1.0f, 1e-12f, 1, 1, 0.0f).strips(), 65536);
}

TEST(Tube, SameSeedAndPhaseBendIdentically) {
  const Recording a = record(0.3f, 1.5f, 0.5f, 4, 5, 40.0f);
  const Recording b = record(0.3f, 1.5f, 0.5f, 4, 5, 40.0f);
  const Recording otherSeed = record(0.3f, 1.5f, 0.5f, 5, 5, 40.0f);
  const Recording otherPhase = record(0.3f, 1.5f, 0.5f, 4, 5, 41.0f);
  ASSERT_EQ(a.vertices.size(), b.vertices.size());
  // Seed and phase do not change the number of levels or sides, so the recordings are equally long
  // and one byte count serves all three comparisons.
  EXPECT_EQ(0, std::memcmp(a.vertices.data(), b.vertices.data(), a.vertices.size() * sizeof(TubeVertex)));
  EXPECT_NE(0, std::memcmp(a.vertices.data(), otherSeed.vertices.data(), a.vertices.size() * sizeof(TubeVertex)));
  EXPECT_NE(0, std::memcmp(a.vertices.data(), otherPhase.vertices.data(), a.vertices.size() * sizeof(TubeVertex)));
}

// Noise evaluated once per ring gives the same floats as the plain walk, corner by corner.
TEST(Tube, RingNoiseOnceMatchesPlainWalk) {
  struct Case {
    float a, b, c;
    int m, n;
    float wobble;
  };
  const Case cases[] = {{0.5f, 2.0f, 0.4f, 3, 7, 64.0f}, {0.37f, 1.1f, 0.013f, -6, 2, 0.0f}, {1.0f, 0.7f, 2.5f, 11, 12, 700.0f}};
  for (const Case& c : cases) {
    const Recording fast = record(c.a, c.b, c.c, c.m, c.n, c.wobble);
    // Must follow record(), which sets the phase that plainTube's noise reads.
    const std::vector<TubeVertex> plain = plainTube(c.a, c.b, c.c, c.m, c.n);
    ASSERT_EQ(fast.vertices.size(), plain.size());
    // A byte comparison leaves no room for rounding, so reordering the arithmetic in plainPoint or
    // plainTube can break it.
    EXPECT_EQ(0, std::memcmp(fast.vertices.data(), plain.data(), plain.size() * sizeof(TubeVertex))) << c.m;
  }
}

}  // namespace
