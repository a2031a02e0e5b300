// The fast weld, subdivide, relax and smooth normals give bit-identical results to the plain
// readings on generated meshes, including bit-equal, last-bit-different and signed-zero corners.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>

#include "mesh_test_util.h"
#include "plain_readings.h"

namespace {
// Holds one input twice, for the fast kernel and for the plain reading. Call copy after the input
// is complete and before either one runs, so that a difference can only come from the kernels.
struct Pair {
  std::unique_ptr<MeshBuffer> fast{new MeshBuffer()}, slow{new MeshBuffer()};
  void copy() { std::memcpy(slow.get(), fast.get(), sizeof(MeshBuffer)); }
};

// Compares bytes, not values: memcmp tells 0.0 from -0.0 and accepts NaNs with equal bits, where
// == would do the opposite. The counts are asserted first because they set the lengths compared. A
// failed ASSERT leaves only this helper, and the calling test goes on.
void expectIdentical(const MeshBuffer& a, const MeshBuffer& b, const char* what) {
  ASSERT_EQ(a.vertexCount, b.vertexCount) << what;
  ASSERT_EQ(a.faceCount, b.faceCount) << what;
  const size_t v = sizeof(float) * a.vertexCount, f = sizeof(int32_t) * a.faceCount, c = 3 * sizeof(float) * a.faceCount;
  EXPECT_EQ(std::memcmp(a.x, b.x, v), 0) << what;
  EXPECT_EQ(std::memcmp(a.y, b.y, v), 0) << what;
  EXPECT_EQ(std::memcmp(a.z, b.z, v), 0) << what;
  EXPECT_EQ(std::memcmp(a.a, b.a, f), 0) << what;
  EXPECT_EQ(std::memcmp(a.b, b.b, f), 0) << what;
  EXPECT_EQ(std::memcmp(a.c, b.c, f), 0) << what;
  EXPECT_EQ(std::memcmp(a.u, b.u, c), 0) << what;
  EXPECT_EQ(std::memcmp(a.v, b.v, c), 0) << what;
  EXPECT_EQ(std::memcmp(a.nx, b.nx, c), 0) << what;
  EXPECT_EQ(std::memcmp(a.ny, b.ny, c), 0) << what;
  EXPECT_EQ(std::memcmp(a.nz, b.nz, c), 0) << what;
}

// Counts the vertices that faces still name. Welding redirects face corners and leaves vertexCount
// as it was, so only this number shows whether corners were joined.
int32_t distinctCorners(const MeshBuffer& m) {
  std::vector<bool> used(m.vertexCount);
  int32_t n = 0;
  for (int32_t f = 0; f < m.faceCount; ++f)
    for (int32_t i : {m.a[f], m.b[f], m.c[f]})
      if (!used[i]) used[i] = true, ++n;
  return n;
}
}  // namespace

TEST(Kernels, ExactWeldMatchesThePlainReading) {
  struct Case { int32_t faces; uint32_t seed; };
  for (const Case c : {Case{7, 1}, Case{500, 2}, Case{20000, 3}}) {
    Pair p;
    plain::generateSoup(*p.fast, c.faces, 0, c.seed);
    p.copy();
    weldMesh(*p.fast, 0);
    plain::weld(*p.slow, 0);
    expectIdentical(*p.fast, *p.slow, "weld 0");
    // 500 faces start with 1500 separate corners, and fewer than 750 must remain. The 7-face mesh
    // is exempt from this bound.
    if (c.faces >= 500) {
      EXPECT_LT(distinctCorners(*p.fast), 3 * c.faces / 2) << "the weld joined corners";
    }
  }
}

TEST(Kernels, ToleranceWeldMatchesThePlainReading) {
  struct Case { int32_t faces; float jitter; float tolerance; uint32_t seed; };
  // With jitter 0.2, two corners from the same grid point can end up 0.4 apart on one axis, so
  // tolerance 0.3 joins some and leaves others. Tolerance 1.5 exceeds the grid spacing of 1 and so
  // can also reach neighbouring grid points.
  for (const Case c : {Case{300, 0.2f, 0.3f, 4}, Case{4000, 0.2f, 0.3f, 5}, Case{4000, 0, 1.5f, 6},
                       Case{2000, 0, 1e-6f, 7}}) {
    Pair p;
    plain::generateSoup(*p.fast, c.faces, c.jitter, c.seed);
    p.copy();
    weldMesh(*p.fast, c.tolerance);
    plain::weld(*p.slow, c.tolerance);
    expectIdentical(*p.fast, *p.slow, "weld with tolerance");
    EXPECT_LT(distinctCorners(*p.fast), 3 * c.faces) << "the weld joined corners";
  }
  // Clouds: dense clusters, and (tolerance 50) every corner in reach of every other.
  for (const Case c : {Case{3000, 0, 0.5f, 12}, Case{3000, 0, 1.2f, 13}, Case{1000, 0, 5.0f, 14},
                       Case{2000, 0, 50.0f, 15}, Case{2000, 0, 2.5f, 16}}) {
    Pair p;
    plain::generateCloud(*p.fast, c.faces, 12, c.seed);
    p.copy();
    weldMesh(*p.fast, c.tolerance);
    plain::weld(*p.slow, c.tolerance);
    expectIdentical(*p.fast, *p.slow, "weld of a cloud");
  }
}

TEST(Kernels, SubdivideRelaxAndNormalsMatchThePlainReadings) {
  struct Case { int32_t faces; bool welded; uint32_t seed; };
  for (const Case c : {Case{50, false, 8}, Case{600, false, 9}, Case{3000, true, 10}}) {
    Pair p;
    plain::generateSoup(*p.fast, c.faces, 0, c.seed);
    // In unwelded soup each vertex belongs to one face, and relax moves only vertices with at
    // least two. There, only the midpoints shared after subdividing can move; welding lets
    // original corners move too.
    if (c.welded) weldMesh(*p.fast, 0);
    // Some faces name a vertex twice: they count once in sums.
    p.fast->b[3] = p.fast->a[3];
    p.copy();
    subdivideMesh(*p.fast);
    plain::subdivide(*p.slow);
    expectIdentical(*p.fast, *p.slow, "subdivide");
    // At 120 percent a vertex overshoots the mean of its face centres: from 1 with mean 2 it goes
    // to 1.2 * 2 - 0.2 * 1 = 2.2.
    relaxMesh(*p.fast, 120);
    plain::relax(*p.slow, 120);
    expectIdentical(*p.fast, *p.slow, "relax");
    computeNormals(*p.fast, 0);
    plain::smoothNormals(*p.slow);
    expectIdentical(*p.fast, *p.slow, "smooth normals");
  }
}

TEST(Kernels, LargeMeshesMatchThePlainReadings) {
  Pair p;
  plain::generateSoup(*p.fast, 5000, 0, 11);
  weldMesh(*p.fast, 0);
  p.copy();
  subdivideMesh(*p.fast);  // 20 000 faces
  plain::subdivide(*p.slow);
  expectIdentical(*p.fast, *p.slow, "subdivide to 20000 faces");
  // Relax is not compared on its own here; the final comparison covers positions as well as
  // normals.
  relaxMesh(*p.fast, 40);
  plain::relax(*p.slow, 40);
  computeNormals(*p.fast, 0);
  plain::smoothNormals(*p.slow);
  expectIdentical(*p.fast, *p.slow, "relax and normals at 20000 faces");
}

// Corners at non-finite positions never weld with a finite tolerance; the grid leaves them out
// and still matches the plain reading. An infinite tolerance takes the plain reading, up to its
// face limit.
TEST(Kernels, ToleranceWeldWithNonFinitePositions) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  Pair p;
  plain::generateSoup(*p.fast, 3000, 0.2f, 21);
  // Vertices 0, 7 and 14 get NaN, infinity and minus infinity, then the pattern repeats. Only x
  // changes, so y and z stay finite.
  for (int32_t i = 0; i < p.fast->vertexCount; i += 7) p.fast->x[i] = (i / 7) % 3 == 0 ? nan : (i / 7) % 3 == 1 ? inf : -inf;
  p.copy();
  weldMesh(*p.fast, 0.3f);
  plain::weld(*p.slow, 0.3f);
  expectIdentical(*p.fast, *p.slow, "weld with non-finite positions");

  Pair q;
  plain::generateSoup(*q.fast, 500, 0.2f, 22);
  // With an infinite tolerance this corner is in reach of finite ones, since infinity <= infinity
  // holds. The NaN corner below matches nothing, because comparisons with NaN are false.
  q.fast->y[3] = inf;
  q.fast->z[9] = nan;
  q.copy();
  weldMesh(*q.fast, inf);
  plain::weld(*q.slow, inf);
  expectIdentical(*q.fast, *q.slow, "weld with an infinite tolerance");
  // Generating resets both counts, so the buffer can be reused. 500 faces were accepted above;
  // 3000 exceed the limit and must throw.
  plain::generateSoup(*q.fast, 3000, 0, 23);
  EXPECT_THROW(weldMesh(*q.fast, inf), MeshFault);
}
