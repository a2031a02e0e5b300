// Primitives, transforms, selection boxes and texture-coordinate edits on the work meshes.
#include <gtest/gtest.h>

#include <set>

#include "base/random_stream.h"
#include "mesh_test_util.h"

using meshtest::run;

namespace {
// Operations are called by number through run with a list of floats, and the resulting counts,
// corner indices, positions and texture coordinates are read back from the global workMeshes.
// Float results are largely compared for exact equality, so a change of precision or of evaluation
// order in an operation can fail a test. Work meshes and the current selection box carry over from
// one call to the next, and primitives append to what is there. The order of calls within a test
// therefore matters, and a fresh start needs resetWork.
enum Code { kPlane = 0, kBox = 1, kCylinder = 2, kCone = 3, kSphere = 4, kTorus = 5, kRotate = 6, kTranslate = 7,
            kScale = 8, kFlip = 12, kDefineBox = 14, kSelectBox = 15, kLoadInput = 16, kProjectUV = 17,
            kScaleUV = 21, kOffsetUV = 25, kClear = 28, kCopy = 29 };

class Primitives : public ::testing::Test {
 protected:
  void SetUp() override { meshtest::resetWork(); }
  // A reference, so it shows the state after each operation without being fetched again.
  MeshBuffer& m0 = workMeshes[0];
};

// Positive when the face points away from the origin. This tells outside from inside only for
// shapes that surround the origin, and the normal is not of unit length, so only the sign is
// meaningful.
float dotNormalWithCentre(const MeshBuffer& m, int32_t f) {
  float n[3], c[3];
  faceNormal(m, f, n[0], n[1], n[2]);
  faceCentre(m, f, c[0], c[1], c[2]);
  return n[0] * c[0] + n[1] * c[1] + n[2] * c[2];
}
}  // namespace

TEST_F(Primitives, PlaneCornersUVsAndUpwardFaces) {
  run(kPlane, {0, 2, 4});
  ASSERT_EQ(m0.vertexCount, 4);
  ASSERT_EQ(m0.faceCount, 2);
  const float expected[4][3] = {{1, 0, -2}, {-1, 0, -2}, {-1, 0, 2}, {1, 0, 2}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(m0.x[i], expected[i][0]);
    EXPECT_EQ(m0.y[i], expected[i][1]);
    EXPECT_EQ(m0.z[i], expected[i][2]);
  }
  // (A - B) x (B - C) of (V0, V1, V2) = (2, 0, 0) x (0, 0, -4) = (0, 8, 0): twice the area, +y.
  float n[3];
  for (int f = 0; f < 2; ++f) {
    faceNormal(m0, f, n[0], n[1], n[2]);
    EXPECT_EQ(n[0], 0);
    EXPECT_EQ(n[1], 8);
    EXPECT_EQ(n[2], 0);
  }
  // Texture coordinates belong to face corners, not vertices: corner k of face f is entry 3 * f +
  // k, so two faces need six pairs although they share four vertices.
  const float uv[12] = {1, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 0};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(m0.u[k], uv[2 * k]);
    EXPECT_EQ(m0.v[k], uv[2 * k + 1]);
  }
  // A second primitive appends after the first.
  run(kPlane, {0, 2, 4});
  EXPECT_EQ(m0.vertexCount, 8);
  // The new faces' indices are shifted by the four vertices already present.
  EXPECT_EQ(m0.a[2], 4);
  EXPECT_EQ(m0.c[3], 4);
}

TEST_F(Primitives, BoxFacesPointOutOfTheirSides) {
  run(kBox, {0, 1, 1, 1});
  ASSERT_EQ(m0.vertexCount, 8);
  ASSERT_EQ(m0.faceCount, 12);
  for (int i = 0; i < 8; ++i) {
    // The bits of the vertex index choose the corner: 4 for x, 2 for y, 1 for z. Vertex 5 is thus
    // (0.5, -0.5, 0.5).
    EXPECT_EQ(m0.x[i], (i & 4) ? 0.5f : -0.5f);
    EXPECT_EQ(m0.y[i], (i & 2) ? 0.5f : -0.5f);
    EXPECT_EQ(m0.z[i], (i & 1) ? 0.5f : -0.5f);
  }
  // Side of each face: axis and sign of its normal.
  const int axis[12] = {0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 2, 2};
  const int sign[12] = {-1, -1, 1, 1, 1, 1, -1, -1, -1, -1, 1, 1};
  for (int f = 0; f < 12; ++f) {
    for (int k = 0; k < 3; ++k) {
      // Component k of the unnormalised normal. Each triangle covers half a unit square, so twice
      // its area gives exactly 1 on the side's axis.
      const float n = meshtest::cross(m0, f, k);
      if (k == axis[f])
        EXPECT_EQ(n, sign[f] * 1.0f) << "face " << f;
      else
        EXPECT_EQ(n, 0.0f) << "face " << f;
    }
  }
  EXPECT_EQ(m0.u[3 * 4 + 1], 1);  // face 4 corner b: (1, 0)
  EXPECT_EQ(m0.v[3 * 4 + 2], 1);  // face 4 corner c: (1, 1)
}

TEST_F(Primitives, CylinderCountsRingAndWinding) {
  struct Case { float height; float sign; };
  // A negative height swaps top and bottom without changing the winding, so the same faces then
  // point inward and the expected sign turns over.
  for (const Case c : {Case{2, 1}, Case{-2, -1}}) {
    meshtest::resetWork();
    run(kCylinder, {0, c.height, 1, 1, 12});
    // Two centres plus two rings of 12 make 26 vertices; four faces for each of 12 segments make
    // 48.
    ASSERT_EQ(m0.vertexCount, 26);
    ASSERT_EQ(m0.faceCount, 48);
    for (int f = 0; f < 48; ++f) EXPECT_GT(c.sign * dotNormalWithCentre(m0, f), 0) << "face " << f;
  }
  // Ring vertex 1 of the top ring: 30 degrees formed in single precision.
  EXPECT_EQ(m0.x[3], 0.5f);
  EXPECT_EQ(m0.z[3], 0.8660253882408142f);
  EXPECT_EQ(m0.y[0], -1.0f);  // top centre at h/2 for h = -2
  // Segment 11 closes the ring through vertex t_0.
  EXPECT_EQ(m0.b[44], 2);
  EXPECT_EQ(m0.u[3 * 44], 1.0f);
}

TEST_F(Primitives, ConeCountsAndClosingFace) {
  run(kCone, {0, 2, 1, 8});
  ASSERT_EQ(m0.vertexCount, 10);
  ASSERT_EQ(m0.faceCount, 16);
  EXPECT_EQ(m0.y[0], 2.0f);
  // Side faces have even numbers, so the last of the 8 is face 14. It must return to the first
  // ring vertex, 2, after the two vertices 0 and 1.
  EXPECT_EQ(m0.c[14], 2);  // i = n uses r_0
  EXPECT_EQ(m0.u[3 * 14 + 2], 1.0f);  // (n + 1) / (n + 1)
  for (int f = 0; f < 16; f += 2) EXPECT_GT(dotNormalWithCentre(m0, f), 0) << "side face " << f;
}

TEST_F(Primitives, TorusGridClosesWithoutUnusedRowsOrZeroAreaFaces) {
  run(kTorus, {0, 24, 12, 3, 1});
  // The grid stores 24 + 2 rows of 12 + 1 columns, more than the faces may use: they have to wrap
  // back to row 1 and column 0.
  ASSERT_EQ(m0.vertexCount, 26 * 13);
  ASSERT_EQ(m0.faceCount, 2 * 24 * 12);
  for (int f = 0; f < m0.faceCount; ++f) {
    float n[3];
    faceNormal(m0, f, n[0], n[1], n[2]);
    EXPECT_GT(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1e-4f) << "face " << f;
    for (int32_t i : {m0.a[f], m0.b[f], m0.c[f]}) {
      const int row = i / 13, column = i % 13;
      EXPECT_TRUE(row >= 1 && row <= 24 && column != 12) << "face " << f << " uses vertex " << i;
    }
  }
  // Vertex (1, 0): alpha 15, beta 45 degrees.
  EXPECT_EQ(m0.x[13], 0.9594698548316956f);
  EXPECT_EQ(m0.y[13], 0.7071067690849304f);
  // x and z share the radius 3 + cos 45 = 3.70711: times sin 15 it gives 0.95947, times cos 15 it
  // gives 3.58079.
  EXPECT_EQ(m0.z[13], 3.5807902812957764f);
}

TEST_F(Primitives, SphereGridAndExactWeld) {
  run(kSphere, {0, 1, 1, 1, 24, 12});
  ASSERT_EQ(m0.vertexCount, 13 * 26);
  ASSERT_EQ(m0.faceCount, 2 * 25 * 12);
  // Row 1, column 1 lies 15 degrees from the pole and 15 degrees around: x = sin 15 * sin 15, y =
  // cos 15, z = sin 15 * cos 15 = 0.25.
  EXPECT_EQ(m0.x[26 + 1], 0.0669872984290123f);
  EXPECT_EQ(m0.y[26 + 1], 0.9659258127212524f);
  EXPECT_EQ(m0.z[26 + 1], 0.25f);
  EXPECT_EQ(m0.x[26 + 24], -6.339238252387527e-17f);  // seam column: last bits of a full turn
  std::set<int32_t> top, bottom, seam;
  for (int f = 0; f < m0.faceCount; ++f)
    for (int32_t i : {m0.a[f], m0.b[f], m0.c[f]}) {
      if (i < 26) top.insert(i);
      if (i >= 12 * 26) bottom.insert(i);
      if (i % 26 == 24) seam.insert(i);
    }
  EXPECT_EQ(top, (std::set<int32_t>{0, 1}));
  EXPECT_EQ(bottom, (std::set<int32_t>{313}));
  // Column 24 is not bit-equal to column 0, so an exact weld leaves it in use on rows 1 to 11. The
  // pole rows contribute nothing, as their remaining vertices are in columns 0 and 1.
  EXPECT_EQ(seam.size(), 11u);
  EXPECT_EQ(m0.b[0], 1);  // the first face keeps P(1, 0)
}

// Angles that are not whole in binary (360 / 7, 360 / 5 x 0.5) are formed in double; values from
// tests/support/expected_precision.py. Forming them in float would give sphere x 0.618972123 and
// z -0.599810541, torus x 1.24735141 and z -2.59015274.
TEST_F(Primitives, SphereAndTorusVerticesInDouble) {
  run(kSphere, {0, 1.5f, 1, 0.7f, 7, 5});
  const int32_t s = 2 * (7 + 2) + 3;  // row 2, column 3
  // Row 2 of 5 is 72 degrees from the pole and column 3 of 7 is 154.29 degrees around: 1.5 * sin
  // 72 * sin 154.29 = 0.61897.
  EXPECT_EQ(m0.x[s], 0.618971944f);
  EXPECT_EQ(m0.y[s], 0.309017003f);
  EXPECT_EQ(m0.z[s], -0.5998106f);
  meshtest::resetWork();
  run(kTorus, {0, 7, 5, 3, 0.8f});
  const int32_t t = 3 * (5 + 1) + 2;  // row 3, column 2
  EXPECT_EQ(m0.x[t], 1.24735177f);
  EXPECT_EQ(m0.y[t], -0.790150702f);
  EXPECT_EQ(m0.z[t], -2.5901525f);
}

TEST_F(Primitives, CountsTruncateTowardZeroAndZeroSegmentsFault) {
  run(kCylinder, {2.9f, 2, 1, 1, 3.9f});
  // 2.9 selects mesh 2 and 3.9 gives 3 segments: 2 + 2 * 3 = 8 vertices.
  EXPECT_EQ(workMeshes[2].vertexCount, 8);
  // -0.5 becomes mesh 0; rounding down would give -1.
  run(kPlane, {-0.5f, 1, 1});
  EXPECT_EQ(m0.vertexCount, 4);
  // 0.5 truncates to zero segments.
  EXPECT_THROW(run(kCylinder, {0, 2, 1, 1, 0.5f}), MeshFault);
  EXPECT_THROW(run(kSphere, {0, 1, 1, 1, 24, 0}), MeshFault);
  EXPECT_THROW(run(kTorus, {0, 255, 12, 3, 1}), MeshFault);
  EXPECT_THROW(run(kPlane, {10, 1, 1}), MeshFault);
}

TEST(RotatePoint, QuarterTurnAboutZ) {
  float x = 1, y = 0, z = 0;
  // The point is changed in place; the arguments after it are the axis and the angle in degrees.
  rotatePoint(x, y, z, 0, 0, 1, 90);
  EXPECT_EQ(x, 6.123234262925839e-17f);  // cos of 90 degrees rounded to float
  EXPECT_EQ(y, 1.0f);
  EXPECT_EQ(z, 0.0f);
}

TEST_F(Primitives, SelectionBoxIsStrictAndPersists) {
  run(kBox, {0, 2, 2, 2});  // corners at +-1; vertex i has z = +1 when i is odd
  // Slot, then minimum and maximum for x, y and z. Defining a box also selects it, so the next
  // translation moves only the odd vertices.
  run(kDefineBox, {3, -2, 2, -2, 2, 0, 2});
  run(kTranslate, {0, 0.5f, 0, 0});
  for (int i = 0; i < 8; ++i) EXPECT_EQ(m0.x[i], ((i & 4) ? 1.0f : -1.0f) + ((i & 1) ? 0.5f : 0.0f)) << i;
  run(kDefineBox, {4, -2, 2, -2, 2, -1, 1});  // every corner lies on a face z = -1 or z = 1
  run(kTranslate, {0, 0, 5, 0});
  for (int i = 0; i < 8; ++i) EXPECT_EQ(m0.y[i], (i & 2) ? 1.0f : -1.0f) << i;
  run(kSelectBox, {3});  // box 3 kept its values
  // Half a turn about y takes z = 1 to -1 for the odd vertices, which are still inside box 3 after
  // their shift in x.
  run(kRotate, {0, 0, 1, 0, 180});
  for (int i = 0; i < 8; ++i) EXPECT_EQ(m0.z[i] < 0, true) << i;  // odd ones turned, even ones untouched
  EXPECT_EQ(m0.z[0], -1.0f);
  // -1 lifts the selection, so the scale reaches all eight vertices; -2 is refused below.
  run(kSelectBox, {-1});
  run(kScale, {0, 1, 2, 1});
  for (int i = 0; i < 8; ++i) EXPECT_EQ(m0.y[i], (i & 2) ? 2.0f : -2.0f) << i;
  EXPECT_THROW(run(kDefineBox, {15, 0, 1, 0, 1, 0, 1}), MeshFault);
  EXPECT_THROW(run(kSelectBox, {-2}), MeshFault);
}

TEST_F(Primitives, LoadInputMeshFlipsVAndKeepsIndices) {
  MeshBuffer& in = inputMeshes[4];
  in.vertexCount = 3;
  in.faceCount = 1;
  const float pos[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  for (int i = 0; i < 3; ++i) in.x[i] = pos[i][0], in.y[i] = pos[i][1], in.z[i] = pos[i][2];
  in.a[0] = 2, in.b[0] = 0, in.c[0] = 1;
  const float uv[6] = {0.1f, 0.25f, 0.5f, 1.0f, 0.75f, 0.0f};
  for (int k = 0; k < 3; ++k) in.u[k] = uv[2 * k], in.v[k] = uv[2 * k + 1];
  run(kLoadInput, {1, 4});
  const MeshBuffer& m = workMeshes[1];
  ASSERT_EQ(m.vertexCount, 3);
  ASSERT_EQ(m.faceCount, 1);
  EXPECT_EQ(m.a[0], 2);
  EXPECT_EQ(m.b[0], 0);
  // v becomes 1 - v, so 0.25 turns into 0.75, while u is kept.
  const float flipped[3] = {0.75f, 0.0f, 1.0f};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(m.u[k], uv[2 * k]);
    EXPECT_EQ(m.v[k], flipped[k]);
  }
}

TEST_F(Primitives, ProjectAndEditTextureCoordinates) {
  run(kPlane, {0, 2, 4});
  // Lifting the plane to y = 5 makes a projection that reads y distinguishable from one that reads
  // nothing.
  run(kTranslate, {0, 0, 5, 0});
  struct Case { float mode; int uAxis; int vAxis; };  // axes 0 x, 1 y, 2 z
  // Mode 3 has to run last, because the unknown mode below is checked against the values it
  // leaves.
  for (const Case c : {Case{1, 0, 1}, Case{2, 0, 2}, Case{3, 2, 1}}) {
    run(kProjectUV, {0, c.mode});
    for (int f = 0; f < 2; ++f)
      for (int k = 0; k < 3; ++k) {
        const int32_t i = k == 0 ? m0.a[f] : k == 1 ? m0.b[f] : m0.c[f];
        const float p[3] = {m0.x[i], m0.y[i], m0.z[i]};
        EXPECT_EQ(m0.u[3 * f + k], p[c.uAxis]) << "mode " << c.mode;
        EXPECT_EQ(m0.v[3 * f + k], p[c.vAxis]) << "mode " << c.mode;
      }
  }
  run(kProjectUV, {0, 7});  // unknown mode: mode 3's (z, y) stay
  EXPECT_EQ(m0.u[0], -2.0f);
  EXPECT_EQ(m0.v[0], 5.0f);
  // Mode 0 at vertex (1, 5, -2): 0.5 * 1 * 5 * sin(-20 degrees), cos(-20 degrees).
  run(kProjectUV, {0, 0});
  EXPECT_EQ(m0.u[0], -0.8550503849983215f);
  EXPECT_EQ(m0.v[0], 2.349231481552124f);
  run(kScaleUV, {0, 2, -1});
  run(kOffsetUV, {0, 1, 0.5f});
  // Scale first, then offset: -0.85505 * 2 + 1 = -0.71010 and 2.34923 * -1 + 0.5 = -1.84923.
  EXPECT_EQ(m0.u[0], -0.7101007699966431f);
  EXPECT_EQ(m0.v[0], -1.849231481552124f);
}

TEST_F(Primitives, FlipClearCopy) {
  run(kPlane, {0, 2, 4});
  run(kFlip, {0});
  // Corners a and c trade places together with their texture coordinates, so the image stays put
  // while the normal's y goes from 8 to -8.
  EXPECT_EQ(m0.a[0], 2);
  EXPECT_EQ(m0.c[0], 0);
  EXPECT_EQ(m0.u[0], 0.0f);
  EXPECT_EQ(m0.v[0], 1.0f);
  EXPECT_EQ(meshtest::cross(m0, 0, 1), -8.0f);
  run(kCopy, {0, 5});
  EXPECT_EQ(workMeshes[5].faceCount, 2);
  EXPECT_EQ(workMeshes[5].a[0], 2);
  run(kClear, {0});
  EXPECT_EQ(m0.vertexCount, 0);
  EXPECT_EQ(m0.faceCount, 0);
}

TEST(Dispatcher, EveryRecordReseedsAndUnknownCodesDoNothing) {
  meshtest::resetWork();
  for (int32_t code : {23, 30, 31, 36, 20, -4, 41, 1000}) {
    // Seeding anew for each code means the state 10 expected below can only come from this run's
    // own reseed.
    RandomStream::seed(777);
    // These arguments would build a plane under code 0, so a code wrongly treated as that one
    // would show up in the vertex counts.
    meshtest::run(code, {0, 1, 1});
    EXPECT_EQ(RandomStream::state(), 10u) << "code " << code;
    for (const MeshBuffer& m : workMeshes) EXPECT_EQ(m.vertexCount, 0) << "code " << code;
  }
}
