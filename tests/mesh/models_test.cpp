// The shipped models made from primitives, rebuilt from their records; vertex and face counts of
// each work mesh worked out from the operations by hand.
#include <gtest/gtest.h>

#include "mesh_test_util.h"

using meshtest::Record;

namespace {
// Rebuilds whole models from their operation records and checks the vertex and face counts left in
// the work meshes. Each model is a list of codes and float parameters that modelWords packs and
// buildModelMeshes runs in order. The first test compares a table of models with counts worked out
// by hand. The other two look inside single models: which faces the extrusion of model 8 will
// pick, and which vertices the sphere's weld leaves in use.
enum Code { kPlane = 0, kBox = 1, kCylinder = 2, kSphere = 4, kTorus = 5, kRotate = 6, kTranslate = 7,
            kDefineBox = 14, kSelectBox = 15, kDeleteInBox = 18, kScaleUV = 21, kRepeat = 22, kExtrude = 24,
            kSineWarp = 26, kRelax = 10, kClear = 28 };

// The repeat count leaves out the source plane: 800 repeats give 801 planes, 4 * 801 vertices and
// 2 * 801 faces.
const std::vector<Record> kCorridor = {{kPlane, {0, 3.39f, 8.77f}},
                                       {kTranslate, {0, 0, -5, 0}},
                                       {kRepeat, {0, 800, 0, 0, 1, 1, 1, 1, 0, 0, 80, 0}}};

// Models 8 and 9 share their first records: a stack of boxes and rings of thin boxes.
std::vector<Record> ringModel(float towerShift, bool withTentacles) {
  // Defining box 0 also selects it, so selectBox(-1) must follow or the next translate would be
  // limited to that box. The last translate and repeat work on mesh 1 with tentacles and on mesh 0
  // without. Mesh 1 then has 12 * 8 = 96 thin boxes; without tentacles mesh 0 has 4 * 8 = 32
  // boxes.
  std::vector<Record> r = {
      {kBox, {0, 1, 1, 1}},
      {kRepeat, {0, 3, 0, 1, 0, 1, 1, 1, 0, 0, 0, 0}},
      {kBox, {1, 0.1f, 1, 0.1f}},
      {kTranslate, {0, 0, 1, 0}},
      {kTranslate, {withTentacles ? 1.0f : 0.0f, towerShift, 0, 0}},
      {kRepeat, {1, 11, 0, 0, 0, 1, 1, 1, 0, 30, 0, 0}},
      {kDefineBox, {0, -10, 10, -1, -0.43f, -10, 10}},
      {kSelectBox, {-1}},
      {kTranslate, {withTentacles ? 1.0f : 0.0f, 4, 0, 0}},
      {kRepeat, {withTentacles ? 1.0f : 0.0f, 7, 0.18f, 0, 0, 1, 1, 1, 0, 44, 0, 0}},
  };
  // Box 0 is selected again so that the extrusion takes only faces centred in it. The clear at the
  // end empties the mesh that was just a building aid, which is why one mesh of each model is
  // expected to be {0, 0}.
  if (withTentacles) {
    r.push_back({kSelectBox, {0}});
    r.push_back({kExtrude, {1, 3, 9, 5, 3, 11, 11, 11, 1.1f, 1.1f, 1.1f, 100}});
    r.push_back({kRelax, {1, 40}});
    r.push_back({kClear, {0}});
  } else {
    r.push_back({kClear, {1}});
  }
  return r;
}

// Expected counts are given for meshes 0 and 1; the test requires the other eight to have no
// faces.
struct ShippedModel {
  int number;
  int32_t flat;
  std::vector<Record> records;
  int32_t mesh0[2];  // vertices, faces of work mesh 0
  int32_t mesh1[2];
};

bool build(const std::vector<Record>& records, int32_t flat, int model) {
  ModelHeader header;
  const std::vector<int32_t> words = meshtest::modelWords(records, flat);
  return buildModelMeshes(words.data(), static_cast<int32_t>(words.size()), model, header);
}
}  // namespace

TEST(ShippedModels, WorkMeshCounts) {
  // Model 17 is the corridor with a sine warp added. The warp moves vertices without adding any,
  // so its counts equal those of model 16.
  std::vector<Record> corridor17 = kCorridor;
  corridor17.push_back({kSineWarp, {0, 2, 2, 2, 0.1f, 0.1f, 0.1f, 0}});
  // The sphere of 24 by 12 has 13 rows of 26 vertices, and the torus 26 rows of 13. A cylinder of
  // n segments has 2n + 2 vertices and 4n faces, so 26 and 48 for n = 12. Welding or deleting
  // faces does not lower vertexCount: model 6 keeps all 25 * 12 vertices after losing half its
  // faces.
  const ShippedModel models[] = {
      {0, 1, {{kBox, {0, 1, 1, 1}}}, {8, 12}, {0, 0}},
      {1, 1, {{kPlane, {0, 1, 1}}}, {4, 2}, {0, 0}},
      {2, 0, {{kSphere, {0, 1, 1, 1, 24, 12}}}, {13 * 26, 2 * 25 * 12}, {0, 0}},
      {3, 0, {{kTorus, {0, 24, 12, 3, 1}}, {kScaleUV, {0, 4, 2}}}, {26 * 13, 2 * 24 * 12}, {0, 0}},
      {4, 0, {{kCylinder, {0, 2, 1, 1, 12}}}, {26, 48}, {0, 0}},
      // 25 rows of 12; of the 24 row pairs the lower 12 have a corner with -1 < y < 0 and go.
      {6, 0,
       {{kSphere, {0, -1, 1, 1, 10, 24}}, {kScaleUV, {0, 1, -2}}, {kDefineBox, {0, -1, 1, -1, 0, -1, 1}},
        {kDeleteInBox, {0}}},
       {25 * 12, 2 * 11 * 12}, {0, 0}},
      // Mesh 1: 96 thin boxes; each bottom pair of faces (centre y = -0.5) grows 5 rings of 3 vertices
      // and 6 side faces: 768 + 192 * 15 vertices, 1152 + 192 * 30 faces.
      {8, 0, ringModel(0.42f, true), {0, 0}, {768 + 192 * 15, 1152 + 192 * 30}},
      {9, 1, ringModel(0.5f, false), {32 * 8, 48 * 8}, {0, 0}},
      {15, 1,
       {{kPlane, {0, 2, 4}}, {kTranslate, {0, 0, -5, 0}}, {kRepeat, {0, 800, 0, 0, 0.47f, 1, 1, 1, 0, 0, 40, 0}}},
       {4 * 801, 2 * 801}, {0, 0}},
      {16, 1, kCorridor, {4 * 801, 2 * 801}, {0, 0}},
      {17, 1, corridor17, {4 * 801, 2 * 801}, {0, 0}},
      {18, 1, {{kBox, {0, 1, 1, 1}}}, {8, 12}, {0, 0}},
      {19, 0,
       {{kPlane, {0, 100, 1}}, {kScaleUV, {0, 80, 1}}, {kTranslate, {0, 0, -0.5f, 0}},
        {kRepeat, {0, 1, 0, 0, 0, 1, 1, 1, 0, 0, 180, 0}}},
       {8, 4}, {0, 0}},
      {20, 0, {{kCylinder, {0, -100, 1, 1, 12}}, {kRotate, {0, 1, 0, 0, 90}}, {kScaleUV, {0, 2, 80}}}, {26, 48},
       {0, 0}},
  };
  // The models are built one after another into the same global meshes, so counts left over from
  // the previous model would show here as well.
  for (const ShippedModel& m : models) {
    ASSERT_TRUE(build(m.records, m.flat, m.number)) << "model " << m.number;
    EXPECT_EQ(workMeshes[0].vertexCount, m.mesh0[0]) << "model " << m.number;
    EXPECT_EQ(workMeshes[0].faceCount, m.mesh0[1]) << "model " << m.number;
    EXPECT_EQ(workMeshes[1].vertexCount, m.mesh1[0]) << "model " << m.number;
    EXPECT_EQ(workMeshes[1].faceCount, m.mesh1[1]) << "model " << m.number;
    for (int k = 2; k < 10; ++k) EXPECT_EQ(workMeshes[k].faceCount, 0) << "model " << m.number;
  }
}

TEST(ShippedModels, TentacleFacesAreThoseCentredInTheThinBox) {
  // Model 8 up to its extrusion, then an independent count of faces centred in box 0.
  std::vector<Record> records = ringModel(0.42f, true);
  records.resize(11);  // through selectBox(0)
  ASSERT_TRUE(build(records, 0, 8));
  const MeshBuffer& m = workMeshes[1];
  ASSERT_EQ(m.faceCount, 1152);
  int inside = 0;
  for (int f = 0; f < m.faceCount; ++f) {
    // The centre is computed here and not with faceCentre, so the count does not depend on library
    // code. In a thin box of height 1 around y = 0, side faces have centres at y = 1/6 or -1/6 and
    // top faces at 0.5. Only the two bottom faces, at -0.5, fall in (-1, -0.43), which gives 96 *
    // 2 = 192.
    const float cy = (m.y[m.a[f]] + m.y[m.b[f]] + m.y[m.c[f]]) / 3.0f;
    const float cx = (m.x[m.a[f]] + m.x[m.b[f]] + m.x[m.c[f]]) / 3.0f;
    const float cz = (m.z[m.a[f]] + m.z[m.b[f]] + m.z[m.c[f]]) / 3.0f;
    if (-1 < cy && cy < -0.43f && -10 < cx && cx < 10 && -10 < cz && cz < 10) ++inside;
  }
  EXPECT_EQ(inside, 192);
}

TEST(ShippedModels, SphereWeldFactsOfModelTwo) {
  ASSERT_TRUE(build({{kSphere, {0, 1, 1, 1, 24, 12}}}, 0, 2));
  const MeshBuffer& m = workMeshes[0];
  int usesTop[26] = {}, usesBottom[26] = {}, seamRows = 0;
  bool seen[13] = {};
  for (int f = 0; f < m.faceCount; ++f)
    for (int32_t i : {m.a[f], m.b[f], m.c[f]}) {
      // Vertex i is in row i / 26 and column i % 26. Rows 0 and 12 are the poles, where the whole
      // row shares one position. Column 24 repeats column 0 after a full turn.
      if (i < 26) ++usesTop[i];
      if (i >= 12 * 26) ++usesBottom[i - 12 * 26];
      if (i % 26 == 24 && !seen[i / 26]) seen[i / 26] = true, ++seamRows;
    }
  for (int i = 0; i < 26; ++i) {
    // The weld does not join two corners of the same face, so the first face keeps both 0 and 1.
    // The other corners at the top pole end at vertex 0.
    EXPECT_EQ(usesTop[i] > 0, i == 0 || i == 1) << "top vertex " << i;
    EXPECT_EQ(usesBottom[i] > 0, i == 1) << "bottom vertex " << 12 * 26 + i;
  }
  EXPECT_EQ(usesTop[1], 1);  // only the first face's second corner
  // After a full turn the sine is not exactly 0, so column 24 differs from column 0 in its last
  // bits and the exact weld leaves it in use in rows 1 to 11. In the two pole rows it is joined.
  EXPECT_EQ(seamRows, 11);
}
