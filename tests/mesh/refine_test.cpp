// Refinement, copies, extrusion, jitter, warp and scatter operations.
#include <gtest/gtest.h>

#include <cmath>

#include "base/random_stream.h"
#include "mesh/mesh_builder.h"
#include "mesh_test_util.h"

using meshtest::run;

namespace {
enum Code { kPlane = 0, kBox = 1, kSubdivide = 9, kRelax = 10, kWeld = 11, kJitter = 13, kDefineBox = 14,
            kDeleteInBox = 18, kMirror = 19, kRepeat = 22, kExtrude = 24, kSineWarp = 26, kScatter = 27 };

class Refine : public ::testing::Test {
 protected:
  void SetUp() override { meshtest::resetWork(); }
  MeshBuffer& m0 = workMeshes[0];
  void vertex(float x, float y, float z) { appendVertex(m0, x, y, z); }
  void face(int32_t a, int32_t b, int32_t c) { appendFace(m0, a, b, c, 0, 0, 1, 0, 0, 1); }
};
}  // namespace

TEST_F(Refine, SubdivideSharesMidpointsOfSharedEdgesOnly) {
  vertex(0, 0, 0);
  vertex(2, 0, 0);
  vertex(0, 2, 0);
  vertex(1, 0, 0);  // already at the midpoint of a-b: never reused
  face(0, 1, 2);
  run(kSubdivide, {0});
  ASSERT_EQ(m0.vertexCount, 7);
  ASSERT_EQ(m0.faceCount, 4);
  EXPECT_EQ(m0.x[4], 1.0f);  // M0 = (A + B) / 2 made anew
  const int32_t expected[4][3] = {{4, 5, 6}, {0, 4, 6}, {4, 1, 5}, {6, 5, 2}};
  const float uv[4][6] = {{0.5f, 0, 0.5f, 0.5f, 0, 0.5f}, {0, 0, 0.5f, 0, 0, 0.5f}, {0.5f, 0, 1, 0, 0.5f, 0.5f},
                          {0, 0.5f, 0.5f, 0.5f, 0, 1}};
  for (int f = 0; f < 4; ++f) {
    EXPECT_EQ(m0.a[f], expected[f][0]);
    EXPECT_EQ(m0.b[f], expected[f][1]);
    EXPECT_EQ(m0.c[f], expected[f][2]);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(m0.u[3 * f + k], uv[f][2 * k]) << f;
      EXPECT_EQ(m0.v[3 * f + k], uv[f][2 * k + 1]) << f;
    }
  }
  meshtest::resetWork();
  vertex(0, 0, 0);
  vertex(2, 0, 0);
  vertex(0, 2, 0);
  vertex(2, 2, 0);
  face(0, 1, 2);
  face(1, 3, 2);
  run(kSubdivide, {0});
  EXPECT_EQ(m0.vertexCount, 4 + 5);
  EXPECT_EQ(m0.faceCount, 8);
  EXPECT_EQ(m0.a[1], 7);
  EXPECT_EQ(m0.c[1], 5);  // face 1's midpoint of its a-c edge (vertices 1, 2) is face 0's M1
}

TEST_F(Refine, RelaxMovesSharedVerticesTowardFaceCentres) {
  vertex(0, 0, 0);
  vertex(3, 0, 0);
  vertex(0, 3, 0);
  vertex(3, 3, 0);
  face(0, 1, 2);  // centre (1, 1, 0)
  face(2, 1, 3);  // centre (2, 2, 0)
  face(1, 1, 3);  // degenerate, counts once for vertex 1: centre (3, 1, 0)
  run(kRelax, {0, 0});
  EXPECT_EQ(m0.x[1], 3.0f);
  EXPECT_EQ(m0.y[2], 3.0f);
  run(kRelax, {0, 50});
  // Vertex 1: faces 0, 1, 2, mean centre (2, 4/3, 0): 0.5 * 2 + 0.5 * 3, 0.5 * 4/3.
  EXPECT_EQ(m0.x[1], 2.5f);
  EXPECT_FLOAT_EQ(m0.y[1], 2.0f / 3.0f);
  // Vertex 2: faces 0, 1, mean centre (1.5, 1.5, 0) from the positions before the pass.
  EXPECT_EQ(m0.x[2], 0.75f);
  EXPECT_EQ(m0.y[2], 2.25f);
  EXPECT_EQ(m0.x[0], 0.0f);  // one face only: stays
}

// One relax step and one smooth normal on a mesh whose coordinates are not exact in binary: the
// face centres, their sums and the normals' sums are double and rounded once when stored. Values
// from tests/support/expected_precision.py; float steps would give x 0.402222216 and z 0.24000001
// after the relax, and x 0.503333271 and z 1.54999983 for the normal.
TEST_F(Refine, RelaxAndSmoothNormalsSumInDouble) {
  const float v[5][3] = {{0.1f, 0.2f, 0.3f}, {1.7f, 0.1f, -0.4f}, {0.3f, 1.9f, 0.2f}, {1.1f, 1.3f, 0.9f},
                         {-0.6f, 0.8f, 1.4f}};
  for (const auto& p : v) vertex(p[0], p[1], p[2]);
  face(0, 1, 2);
  face(2, 1, 3);
  face(0, 2, 4);
  computeNormals(m0, 0);
  // Vertex 2 is corner c of face 0, corner a of face 1 and corner b of face 2.
  for (int corner : {2, 3, 7}) {
    EXPECT_EQ(m0.nx[corner], 0.50333333f) << corner;
    EXPECT_EQ(m0.ny[corner], -0.529999971f) << corner;
    EXPECT_EQ(m0.nz[corner], 1.54999995f) << corner;
  }
  run(kRelax, {0, 40});
  EXPECT_EQ(m0.x[2], 0.402222246f);
  EXPECT_EQ(m0.y[2], 1.51333332f);
  EXPECT_EQ(m0.z[2], 0.239999995f);
}

TEST_F(Refine, WeldJoinsEqualPositionsOntoTheEarliestFace) {
  const float justAbove = std::nextafter(1.0f, 2.0f);
  vertex(0, 0, 0);   // 0
  vertex(1, 0, 0);   // 1
  vertex(0, 1, 0);   // 2
  vertex(-0.0f, 1, 0);  // 3: equal to 2
  vertex(justAbove, 0, 0);  // 4: one bit away from 1
  vertex(0, 0, 5);   // 5
  vertex(0.0f, 1.0f, 0.0f);  // 6: equal to 2 and 3
  face(0, 1, 2);
  face(3, 4, 5);
  face(6, 5, 3);
  run(kWeld, {0});  // tolerance left out: exact
  EXPECT_EQ(m0.a[1], 2);
  EXPECT_EQ(m0.b[1], 4);
  EXPECT_EQ(m0.a[2], 2);
  EXPECT_EQ(m0.b[2], 5);
  EXPECT_EQ(m0.c[2], 2);
  run(kWeld, {0, 0.001f});
  EXPECT_EQ(m0.b[1], 1);  // within tolerance now
  // With a tolerance a corner carries its new position on: 0.8 joins 0, and then 1.6 is too far.
  meshtest::resetWork();
  for (float x : {0.0f, 0.8f, 1.6f}) {
    const int32_t v = m0.vertexCount;
    vertex(x, 0, 0);
    vertex(x, 10 + 10 * x, 0);
    vertex(x, 0, 10 + 10 * x);
    face(v, v + 1, v + 2);
  }
  run(kWeld, {0, 1});
  EXPECT_EQ(m0.a[1], 0);
  EXPECT_EQ(m0.a[2], 6);
  // Several corners of the earlier face on one position: the last one (c) wins.
  meshtest::resetWork();
  vertex(0, 0, 0);
  vertex(1, 0, 0);
  vertex(0, 0, 0);
  vertex(0, 0, 0);
  face(0, 1, 2);
  face(3, 1, 1);
  run(kWeld, {0, -1});
  EXPECT_EQ(m0.a[1], 2);
  EXPECT_EQ(m0.a[0], 0);
}

TEST_F(Refine, DeleteInBoxRemovesFacesWithACornerInside) {
  vertex(0, 0, 0);
  vertex(1, 0, 0);
  vertex(1, 1, 0);
  vertex(0, 1, 0);
  vertex(5, 5, 0);
  face(1, 2, 4);
  face(0, 1, 2);
  face(0, 2, 3);
  face(2, 3, 4);
  run(kDeleteInBox, {0});
  EXPECT_EQ(m0.faceCount, 4);
  run(kDefineBox, {0, -0.5f, 0.5f, -0.5f, 0.5f, -0.5f, 0.5f});  // around vertex 0 only
  run(kDeleteInBox, {0});
  ASSERT_EQ(m0.faceCount, 2);
  EXPECT_EQ(m0.a[0], 1);
  EXPECT_EQ(m0.a[1], 2);
  EXPECT_EQ(m0.c[1], 4);
  EXPECT_EQ(m0.vertexCount, 5);
  EXPECT_EQ(m0.a[2], 2);  // freed slots hold the last face, as shifting leaves them
  EXPECT_EQ(m0.a[3], 2);
}

TEST_F(Refine, MirrorCopyReversesWinding) {
  vertex(1, 0, 0);
  vertex(1, 1, 0);
  vertex(1, 0, 1);
  appendFace(m0, 0, 1, 2, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f);
  EXPECT_EQ(meshtest::cross(m0, 0, 0), 1.0f);
  run(kMirror, {0, 0, 0, 0, 0});
  ASSERT_EQ(m0.vertexCount, 6);
  ASSERT_EQ(m0.faceCount, 2);
  EXPECT_EQ(m0.x[3], -1.0f);
  EXPECT_EQ(m0.a[1], 5);
  EXPECT_EQ(m0.c[1], 3);
  EXPECT_EQ(m0.u[3], 0.5f);
  EXPECT_EQ(m0.v[5], 0.2f);
  EXPECT_EQ(meshtest::cross(m0, 1, 0), -1.0f);
  struct Case { float axis; float x, y, z; };  // copy of vertex 0 = (1, 0, 0) with offset (2, 3, 4)
  for (const Case c : {Case{1, 3, 3, 4}, Case{2, 3, 3, 4}, Case{7, 3, 3, 4}, Case{0, 1, 3, 4}}) {
    meshtest::resetWork();
    vertex(1, 0, 0);
    run(kMirror, {0, c.axis, 2, 3, 4});
    EXPECT_EQ(m0.x[1], c.x) << c.axis;
    EXPECT_EQ(m0.y[1], c.y) << c.axis;
    EXPECT_EQ(m0.z[1], c.z) << c.axis;
  }
}

TEST_F(Refine, RepeatCopiesModes) {
  run(kBox, {0, 1, 1, 1});
  run(kRepeat, {0, 0, 0, 1, 0, 1, 1, 1, 0, 0, 0, 0});
  EXPECT_EQ(m0.vertexCount, 8);
  run(kRepeat, {0, 3, 0, 1, 0, 1, 1, 1, 0, 0, 0, 0});
  ASSERT_EQ(m0.vertexCount, 32);
  ASSERT_EQ(m0.faceCount, 48);
  EXPECT_EQ(m0.y[3 * 8 + 2], 3.5f);
  EXPECT_EQ(m0.a[2 * 12 + 4], 2 * 8 + 4);
  EXPECT_EQ(m0.u[3 * (12 + 4) + 2], m0.u[3 * 4 + 2]);
  struct Case { float mode; float x, y, z; };  // copy 2 of (1, 0, -1): step (1, 0, 0), growth 2, 45 degrees about y
  // mode 1: (2 + 4, 0, -4), then a quarter turn about y: (-4, 0, -6)
  // mode 0: a quarter turn (-1, 0, -1), then (-1 * 4 + 2, 0, -4)
  // other: the quarter turn only
  for (const Case c : {Case{1, -4, 0, -6}, Case{0, -2, 0, -4}, Case{5, -1, 0, -1}}) {
    meshtest::resetWork();
    run(kPlane, {0, 2, 2});
    run(kRepeat, {0, 2, 1, 0, 0, 2, 2, 2, 0, 45, 0, c.mode});
    EXPECT_FLOAT_EQ(m0.x[8], c.x) << c.mode;
    EXPECT_EQ(m0.y[8], c.y) << c.mode;
    EXPECT_FLOAT_EQ(m0.z[8], c.z) << c.mode;
  }
}

TEST_F(Refine, ExtrudeSelectsFacesAndBuildsRings) {
  // Mode 1, straight push: every face, one step, rings shifted by push * N.
  run(kPlane, {0, 2, 2});  // face normals (0, 4, 0)
  run(kExtrude, {0, 1, 7, 1, 0, 0, 0, 0, 1, 1, 1, 0.25f});
  ASSERT_EQ(m0.vertexCount, 4 + 2 * 3);
  ASSERT_EQ(m0.faceCount, 2 + 2 * 6);
  EXPECT_EQ(m0.a[0], 4);
  EXPECT_EQ(m0.x[4], 1.0f);
  EXPECT_EQ(m0.y[4], 1.0f);
  EXPECT_EQ(m0.z[4], -1.0f);
  EXPECT_EQ(m0.a[2], 1);  // (PB, NB, NA)
  EXPECT_EQ(m0.b[2], 5);
  EXPECT_EQ(m0.c[2], 4);
  RandomStream::seed(7);
  RandomStream::draw();
  RandomStream::draw();
  const uint32_t afterTwoDraws = RandomStream::state();
  meshtest::resetWork();
  run(kPlane, {0, 2, 2});
  run(kExtrude, {0, 1, 7, 1, 0, 0, 0, 0, 1, 1, 1, 0.25f});
  EXPECT_EQ(RandomStream::state(), afterTwoDraws);

  // Mode 3 without a box: every face that existed, n = 3 (two rings each).
  meshtest::resetWork();
  run(kBox, {0, 1, 1, 1});
  run(kExtrude, {0, 3, 1, 2, 1, 5, 5, 5, 1.1f, 1.1f, 1.1f, 0.5f});
  EXPECT_EQ(m0.vertexCount, 8 + 12 * 6);
  EXPECT_EQ(m0.faceCount, 12 + 12 * 12);
  for (int f = 0; f < 12; ++f) EXPECT_GE(m0.a[f], 8 + f * 6 + 3) << f;

  // Mode 0: faces with r > 10 get a random length of int((rand() % 2500) / 1000 + 1 + 2.5).
  // Seed 2 gives lengths 5, 5, 4, 4, 4, 3, 3, 4: 24 steps.
  meshtest::resetWork();
  run(kBox, {0, 1, 1, 1});
  run(kExtrude, {0, 0, 2, 4, 2, 0, 0, 0, 1, 1, 1, 0.1f});
  EXPECT_EQ(m0.vertexCount, 8 + 24 * 3);
  EXPECT_EQ(m0.faceCount, 12 + 24 * 6);

  // Zero steps: nothing.
  meshtest::resetWork();
  run(kBox, {0, 1, 1, 1});
  run(kExtrude, {0, 3, 1, 0, 1, 5, 5, 5, 1, 1, 1, 1});
  EXPECT_EQ(m0.vertexCount, 8);
  EXPECT_EQ(m0.faceCount, 12);
}

TEST_F(Refine, ExtrudeTwistKindThreeReseedsPerFace) {
  run(kPlane, {0, 2, 2});
  run(kExtrude, {0, 1, 40, 1, 3, 11, 11, 11, 1, 1, 1, 0});
  const uint32_t after = RandomStream::state();
  // The last face (i = 1) seeded 41 for each new vertex (five draws), then its selection draw.
  RandomStream::seed(41);
  for (int k = 0; k < 6; ++k) RandomStream::draw();
  EXPECT_EQ(after, RandomStream::state());
  // The three corners of a ring get the same twist: ring stays congruent (rigid rotation).
  const float d0 = std::hypot(m0.x[4] - m0.x[5], m0.y[4] - m0.y[5], m0.z[4] - m0.z[5]);
  EXPECT_NEAR(d0, 2.0f, 1e-5f);
}

TEST_F(Refine, JitterModesAndSelection) {
  struct Case { float mode; float v0[3]; float v1[3]; };
  // Seed 6, amount 0.5, vertices (1, 2, 3) and (-1, -2, -3).
  const Case cases[] = {
      {0, {0.7529000043869019f, 2.0836501121520996f, 2.7559499740600586f},
       {-0.9627500176429749f, -1.9896999597549438f, -3.1205499172210693f}},
      {1, {1.0029000043869019f, 2.0058000087738037f, 3.008699893951416f},
       {-1.33364999294281f, -2.66729998588562f, -4.000949859619141f}},
      {2, {1, 2, 3}, {-1.2440500259399414f, -1.96274995803833f, -2.9897000789642334f}},
      {3, {1, 2, 3}, {-1.0059499740600586f, -2.011899948120117f, -3.017849922180176f}},
      {9, {1, 2, 3}, {-1, -2, -3}},
  };
  for (const Case& c : cases) {
    meshtest::resetWork();
    vertex(1, 2, 3);
    vertex(-1, -2, -3);
    run(kJitter, {0, c.mode, 0.5f, 6});
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ((&m0.x)[k][0], c.v0[k]) << "mode " << c.mode;
      EXPECT_EQ((&m0.x)[k][1], c.v1[k]) << "mode " << c.mode;
    }
  }
  // A vertex outside the box draws nothing: the second vertex gets the first draws.
  meshtest::resetWork();
  vertex(1, 2, 3);
  vertex(-1, -2, -3);
  run(kDefineBox, {0, -5, 0, -5, 0, -5, 0});
  run(kJitter, {0, 0, 0.5f, 6});
  EXPECT_EQ(m0.x[0], 1.0f);
  EXPECT_EQ(m0.x[1], -1.2470999956130981f);
  EXPECT_EQ(m0.y[1], -1.91635000705719f);
  EXPECT_EQ(m0.z[1], -3.2440500259399414f);
}

TEST_F(Refine, SineWarpUsesUpdatedCoordinates) {
  vertex(0.2f, 1, 0.5f);
  run(kSineWarp, {0, 0, 0, 0, 0.3f, 0.3f, 0.3f, 10});
  EXPECT_EQ(m0.x[0], 0.2f);
  run(kSineWarp, {0, 2, 2, 2, 0.3f, 0.3f, 0.3f, 10});
  // Angles and sums in double (tests/support/expected_precision.py); each line sees the
  // coordinates the lines before it stored.
  EXPECT_EQ(m0.x[0], 0.782563448f);
  EXPECT_EQ(m0.y[0], 1.35250938f);
  EXPECT_EQ(m0.z[0], 0.850301683f);
}

TEST_F(Refine, ScatterCopiesAtAllButTheLastPoint) {
  run(kPlane, {0, 2, 2});
  for (int i = 0; i < 5; ++i) appendVertex(workMeshes[1], static_cast<float>(10 * i), 0, 0);
  run(kScatter, {0, 1, 2, 0, 0});
  const MeshBuffer& t = workMeshes[2];
  ASSERT_EQ(t.vertexCount, 4 * 6);
  ASSERT_EQ(t.faceCount, 4 * 2);
  EXPECT_EQ(t.x[3 * 2 * 3], 31.0f);  // copy 3, first face, corner a: (1, 0, -1) + (30, 0, 0)
  EXPECT_EQ(t.u[3 * 7 + 1], m0.u[3 * 1 + 1]);
  run(kScatter, {0, 1, 3, 1, 1});
  const MeshBuffer& w = workMeshes[3];
  EXPECT_EQ(m0.vertexCount, 0);
  EXPECT_EQ(workMeshes[1].faceCount, 0);
  EXPECT_EQ(w.a[1], 2);  // each copy's second face reuses the first's corners c and a
  EXPECT_EQ(w.c[1], 0);
  EXPECT_THROW(run(kScatter, {4, 5, 4, 0, 0}), MeshFault);
}
