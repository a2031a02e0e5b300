// The voxel field operations and the blocky surface they make in work mesh 0.
#include <gtest/gtest.h>

#include <climits>
#include <set>

#include "mesh_test_util.h"

using meshtest::run;

namespace {
enum Code { kFieldAdd = 32, kBlur = 33, kFractal = 34, kBlob = 35, kClear = 37, kSurface = 38, kRandomBlobs = 39,
            kStamp = 40 };

class Voxel : public ::testing::Test {
 protected:
  void SetUp() override {
    meshtest::resetWork();
    meshop::resetVoxelWork();
    run(kClear, {0});
  }
  int32_t (&cell)[kVoxelSize][kVoxelSize][kVoxelSize] = voxelField;
  MeshBuffer& m0 = workMeshes[0];
};
}  // namespace

TEST_F(Voxel, OneFilledCellGivesAClosedCubeOnEightVertices) {
  cell[20][20][20] = 200;
  run(kSurface, {0, 0, 0});
  ASSERT_EQ(m0.faceCount, 12);
  ASSERT_EQ(m0.vertexCount, 8);
  for (int i = 0; i < 8; ++i) {
    // Corner i sits at i / 10 - 2, worked out in double: 21 gives the float nearest 0.1.
    for (float c : {m0.x[i], m0.y[i], m0.z[i]}) EXPECT_TRUE(c == 0.0f || c == 0.1f) << c;
  }
  // Every square faces out of the filled cell, into its empty neighbour.
  const float centre = 20.5f / 10 - 2;
  for (int f = 0; f < 12; ++f) {
    float n[3], c[3];
    faceNormal(m0, f, n[0], n[1], n[2]);
    faceCentre(m0, f, c[0], c[1], c[2]);
    EXPECT_GT(n[0] * (c[0] - centre) + n[1] * (c[1] - centre) + n[2] * (c[2] - centre), 0) << "face " << f;
  }
  // A second run without clearing reuses the cached corners.
  run(kSurface, {0, 0, 0});
  EXPECT_EQ(m0.faceCount, 24);
  EXPECT_EQ(m0.vertexCount, 8);
  // Once work mesh 0 is emptied the cache is stale: a fault, not a face on a missing vertex.
  meshtest::resetWork();
  EXPECT_THROW(run(kSurface, {0, 0, 0}), MeshFault);
}

TEST_F(Voxel, FullFieldMakesNoSurfaceAndMarginsLimitTheScan) {
  run(kFieldAdd, {200});
  EXPECT_EQ(cell[0][0][0], 200);
  run(kSurface, {0, 0, 0});
  EXPECT_EQ(m0.faceCount, 0);
  run(kClear, {0});
  cell[3][20][20] = 200;  // the empty cell (2, 20, 20) faces it, outside margin 2 (x from 3)
  run(kSurface, {2, 0, 0});
  EXPECT_EQ(m0.faceCount, 10);
  EXPECT_THROW(run(kSurface, {-1, 0, 0}), MeshFault);
}

TEST_F(Voxel, SurfaceStopsAtTheFaceLimit) {
  for (int x = 0; x < kVoxelSize; ++x)
    for (int y = 0; y < kVoxelSize; ++y)
      for (int z = 0; z < kVoxelSize; ++z) cell[x][y][z] = (x + y + z) % 2 ? 200 : 0;
  run(kSurface, {0, 0, 0});
  EXPECT_EQ(m0.faceCount, 23002);
}

TEST_F(Voxel, BlurWorksInPlace) {
  cell[10][10][10] = 600;
  cell[0][5][5] = 600;
  run(kBlur, {0});
  EXPECT_EQ(cell[10][10][10], 600);
  run(kBlur, {1});
  EXPECT_EQ(cell[9][10][10], 100);
  EXPECT_EQ(cell[10][9][10], 100);
  EXPECT_EQ(cell[10][10][9], 100);
  EXPECT_EQ(cell[10][10][10], 48);  // 100 / 6 three times
  EXPECT_EQ(cell[0][5][5], 600);     // the outer layer never changes
  EXPECT_EQ(cell[1][5][5], 100);
}

TEST_F(Voxel, BlobsAddInverseSquares) {
  run(kBlob, {0, 0, 0, 1});
  EXPECT_EQ(cell[26][25][25], 100);
  EXPECT_EQ(cell[27][25][25], 25);
  EXPECT_EQ(cell[25][25][28], 11);
  EXPECT_EQ(cell[25][25][25], 0);  // the centre has no value: left as it was
  run(kBlob, {0, 0, 0, 1});
  EXPECT_EQ(cell[26][25][25], 200);
  EXPECT_EQ(cell[25][25][25], 0);
  // One random blob, seed 5: k = 33, centre (25 + 10 sin(k + 11), 25 + 10 cos(k + 22), 25 + 10 sin k).
  run(kClear, {0});
  run(kRandomBlobs, {1, 5, 100, 0, 0});
  EXPECT_EQ(cell[25][25][25], 99);
  EXPECT_EQ(cell[20][30][10], 14);
}

// The new cell is the integer part of the double value of the formula (values from
// tests/support/expected_precision.py): centre 0.1 + 25 is not rounded to float, so the
// quotient at (25, 25, 25) is 900.0000089, where float steps gave 899; a cell above 2^24 keeps
// its low bits when 0 is added; a sum past the int range saturates.
TEST_F(Voxel, BlobValuesAreIntegerPartsOfTheDoubleValue) {
  run(kBlob, {0.1f, 0, 0, 0.09f});
  EXPECT_EQ(cell[25][25][25], 900);
  cell[3][4][5] = 16777217;
  run(kBlob, {0, 0, 0, 0});
  EXPECT_EQ(cell[3][4][5], 16777217);
  cell[26][25][25] = INT_MAX - 10;
  cell[24][25][25] = INT_MIN + 10;
  run(kBlob, {0, 0, 0, 1});
  EXPECT_EQ(cell[26][25][25], INT_MAX);
  run(kBlob, {0, 0, 0, -2});
  EXPECT_EQ(cell[24][25][25], INT_MIN);
}

TEST_F(Voxel, FractalEscapeTimes) {
  run(kFractal, {0, 0, 0, 0, 0, 0, 0});  // z stays 0: never escapes
  EXPECT_EQ(cell[3][7][11], 255);
  run(kFractal, {80, 0, 0, 0, 0, 0, 0});  // z starts at 4: escapes after one step, int(119 / 120 * 255) = 252
  EXPECT_EQ(cell[3][7][11], 3);
}

TEST_F(Voxel, StampSpheresSkipsCellsOutsideTheField) {
  appendVertex(workMeshes[4], 0, 0, 0);       // grid (25, 25, 25)
  appendVertex(workMeshes[4], -2.5f, 0, 0);   // grid (0, 25, 25): half the sphere outside
  appendVertex(workMeshes[4], 10, 10, 10);    // entirely outside
  run(kStamp, {4, 1});
  std::set<std::tuple<int, int, int>> marked;
  for (int x = 0; x < kVoxelSize; ++x)
    for (int y = 0; y < kVoxelSize; ++y)
      for (int z = 0; z < kVoxelSize; ++z)
        if (cell[x][y][z] == 255) marked.insert({x, y, z});
  const std::set<std::tuple<int, int, int>> expected = {
      {24, 25, 25}, {25, 24, 25}, {25, 25, 24}, {25, 25, 25}, {0, 24, 25}, {0, 25, 24}, {0, 25, 25}};
  EXPECT_EQ(marked, expected);
}

// Distances to the stamped vertex are double. At (0, 0, 0) the grid position is exactly
// (25, 25, 25) and cells at distance exactly 1 are marked; at (0.1, 0, 0) it is 26.0000000149
// on x, so (25, 25, 25) and (26, 24, 25) lie just beyond radius 1 (in float they would be at
// exactly 1, and marked). Values from tests/support/expected_precision.py.
TEST_F(Voxel, StampSphereAtDistanceExactlyTheRadius) {
  auto marked = [&] {
    std::set<std::tuple<int, int, int>> out;
    for (int x = 0; x < kVoxelSize; ++x)
      for (int y = 0; y < kVoxelSize; ++y)
        for (int z = 0; z < kVoxelSize; ++z)
          if (cell[x][y][z] == 255) out.insert({x, y, z});
    return out;
  };
  appendVertex(workMeshes[4], 0.1f, 0, 0);
  run(kStamp, {4, 1});
  EXPECT_EQ(marked(), (std::set<std::tuple<int, int, int>>{{26, 25, 25}}));
}

// A model's voxel work is bounded: counts no buffer bounds stop with a fault, and a blur stops
// early once a pass changes nothing.
TEST_F(Voxel, WorkIsBoundedPerModel) {
  run(kBlur, {2147483520.0f});  // an empty field: the first pass changes nothing
  cell[10][10][10] = 600;
  meshop::resetVoxelWork();
  run(kBlur, {2147483520.0f});  // 600 fades to 0 after a few passes
  EXPECT_EQ(cell[10][10][10], 0);
  meshop::resetVoxelWork();
  EXPECT_THROW(run(kRandomBlobs, {2147483520.0f, 5, 100, 0, 0}), MeshFault);
  meshop::resetVoxelWork();
  for (int i = 0; i < 4; ++i) run(kFractal, {0, 0, 0, 0, 0, 0, 0});
  EXPECT_THROW(run(kFractal, {0, 0, 0, 0, 0, 0, 0}), MeshFault);
  meshop::resetVoxelWork();
}
