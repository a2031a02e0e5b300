// Decoding model word lists, the build sequence, corner normals and emission.
#include <gtest/gtest.h>

#include "mesh/model_tables.h"
#include "mesh_test_util.h"
#include "tests/support/gl_test_context.h"

using meshtest::modelWords;
using meshtest::Record;
using meshtest::RecordingEmitter;

namespace {
// Feeds int32 word lists through buildModelMeshes into the global workMeshes, then checks the
// buffers themselves or the calls that emission sends. Normals come from a separate pass that runs
// after the build and before emission. opSlots, the selection boxes and the mesh contents are
// global and outlive a build, so several tests build twice to see what carries over. The last test
// goes through buildModel, which adds the GL list, the colour and the surface triangles.
bool build(const std::vector<int32_t>& words, ModelHeader& header, int32_t model = 0) {
  return buildModelMeshes(words.data(), static_cast<int32_t>(words.size()), model, header);
}

// One recorder spans all meshes, so the result is a single string in mesh order. computeNormals
// comes first with the same flat value, because emitMesh only sends the normals already stored in
// the mesh.
std::string emitAll(int32_t flat) {
  RecordingEmitter rec;
  for (MeshBuffer& m : workMeshes) {
    computeNormals(m, flat);
    emitMesh(m, flat, rec);
  }
  return rec.kinds();
}
}  // namespace

TEST(Builder, EmptyModelEmitsTenEmptyTriangleLists) {
  ModelHeader header;
  std::vector<int32_t> words = modelWords({});
  // Word 3 is the fourth colour component; modelWords fills it with 0.5, so 0.25 shows that it is
  // read from the list.
  words[3] = meshtest::bits(0.25f);
  ASSERT_TRUE(build(words, header));
  EXPECT_EQ(header.colour[3], 0.25f);
  std::string expected;
  // A mesh without faces still sends begin and end.
  for (int k = 0; k < 10; ++k) expected += "be";
  EXPECT_EQ(emitAll(0), expected);
}

TEST(Builder, RecordsRunInOrderOnlyWithParameters) {
  ModelHeader header;
  // A box without parameters is loaded but not run; parameters beyond paramCount read as 0.
  ASSERT_TRUE(build(modelWords({{1, {}}, {0, {3, 2, 2}}, {7, {3}}, {1, {2.9f, 1, 1, 1}}}), header));
  // Mesh 3 holds the plane's 4 vertices. Mesh 2 holds the 8 of the last box, because mesh number
  // 2.9 truncates to 2.
  for (int k = 0; k < 10; ++k) {
    EXPECT_EQ(workMeshes[k].vertexCount, k == 3 ? 4 : k == 2 ? 8 : 0) << k;
  }
  EXPECT_EQ(workMeshes[3].x[0], 1.0f);  // translate by (0, 0, 0)
  // Record i goes to slot i + 1, so the box without parameters is in slot 1 and the translate in
  // slot 3. Slot 5 is the first one past the four records.
  EXPECT_EQ(opSlots[1].opcode, 1);
  EXPECT_EQ(opSlots[1].paramCount, 0);
  EXPECT_EQ(opSlots[3].params[1], 0.0f);
  EXPECT_EQ(opSlots[5].paramCount, 0);  // emptied
  // A weld with only its mesh parameter welds exactly.
  ASSERT_TRUE(build(modelWords({{0, {0, 2, 2}}, {0, {0, 2, 2}}, {11, {0}}}), header));
  EXPECT_EQ(workMeshes[0].a[2], 0);  // second plane's first corner joins vertex 0
}

TEST(Builder, ResetClearsCountsAndIndicesButKeepsPositions) {
  ModelHeader header;
  ASSERT_TRUE(build(modelWords({{1, {4, 1, 1, 1}}}), header));
  // Code 20 changes no mesh, so what is left in mesh 4 comes from the first build and the reset
  // alone. Face 5 of a box lies on its +x side, vertices 4 to 7, so an index of 0 there cannot be
  // the old value.
  ASSERT_TRUE(build(modelWords({{20, {4, 0, 0}}}), header));
  EXPECT_EQ(workMeshes[4].vertexCount, 0);
  EXPECT_EQ(workMeshes[4].a[5], 0);
  EXPECT_EQ(workMeshes[4].x[7], 0.5f);
}

TEST(Builder, BoxesCarryOverButTheSelectionDoesNot) {
  ModelHeader header;
  ASSERT_TRUE(build(modelWords({{14, {6, 0, 2, -1, 1, -2, 2}}}), header));  // box 6: x in (0, 2)
  // Defining box 6 also selected it, but only for that build. Here no box is selected, so the
  // translate lifts all four corners from y = 0 to 1.
  ASSERT_TRUE(build(modelWords({{0, {0, 2, 2}}, {7, {0, 0, 1, 0}}}), header));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(workMeshes[0].y[i], 1.0f) << i;
  // Selecting box 6 without defining it again uses the values of the first build: the corners at x
  // = 1 lie inside (0, 2) and move, those at x = -1 stay.
  ASSERT_TRUE(build(modelWords({{0, {0, 2, 2}}, {15, {6}}, {7, {0, 0, 1, 0}}}), header));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(workMeshes[0].y[i], workMeshes[0].x[i] > 0 ? 1.0f : 0.0f) << i;
}

TEST(Builder, InputMeshesAreDecoded) {
  meshtest::InputMesh in;
  in.positions = {0, 0, 0, 1, 0, 0, 0, 0, 1};
  in.faces = {{0, 2, 1, {0, 0.25f, 1, 0, 0.5f, 1}}};
  ModelHeader header;
  ASSERT_TRUE(build(modelWords({{16, {0, 0}}}, 0, &in), header));
  const MeshBuffer& m = workMeshes[0];
  ASSERT_EQ(m.vertexCount, 3);
  ASSERT_EQ(m.faceCount, 1);
  EXPECT_EQ(m.b[0], 2);
  EXPECT_EQ(m.z[2], 1.0f);
  // v becomes 1 - 0.25. The load operation does this flip, so 0.75 also shows that decoding does
  // not flip a second time.
  EXPECT_EQ(m.v[0], 0.75f);
  EXPECT_EQ(inputMeshes[1].vertexCount, 0);
}

TEST(Normals, SmoothAveragesFacesOfEachVertexIndex) {
  meshtest::resetWork();
  MeshBuffer& m = workMeshes[0];
  const float p[5][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
  for (const auto& v : p) appendVertex(m, v[0], v[1], v[2]);
  // Stored normals are unnormalised cross products, so each sum below can be worked out from these
  // four vectors.
  appendFace(m, 0, 1, 2, 0, 0, 0, 0, 0, 0);  // N (0, 0, 1)
  appendFace(m, 0, 3, 1, 0, 0, 0, 0, 0, 0);  // N (0, 1, 0)
  appendFace(m, 0, 0, 2, 0, 0, 0, 0, 0, 0);  // zero area, counted once at vertex 0
  appendFace(m, 4, 3, 2, 0, 0, 0, 0, 0, 0);  // N (-1, -1, -1); vertex 4 lies on vertex 1
  computeNormals(m, 0);
  // entry is 3 * face + corner, the layout of nx, ny and nz. Entry 4, for example, is corner b of
  // face 1, which is vertex 3: ((0, 1, 0) + (-1, -1, -1)) / 2 = (-0.5, 0, -0.5).
  struct Corner { int entry; float n[3]; };
  const Corner corners[] = {
      {0, {0, 1.0f / 3, 1.0f / 3}},      // vertex 0: faces 0, 1, 2
      {1, {0, 0.5f, 0.5f}},              // vertex 1: faces 0, 1
      {2, {-1.0f / 3, -1.0f / 3, 0}},    // vertex 2: faces 0, 2, 3
      {4, {-0.5f, 0, -0.5f}},            // vertex 3: faces 1, 3
      {9, {-1, -1, -1}},                 // vertex 4: face 3 only, not shared with vertex 1
      {7, {0, 1.0f / 3, 1.0f / 3}},      // face 2 names vertex 0 twice
  };
  for (const Corner& c : corners) {
    EXPECT_EQ(m.nx[c.entry], c.n[0]) << c.entry;
    EXPECT_EQ(m.ny[c.entry], c.n[1]) << c.entry;
    EXPECT_EQ(m.nz[c.entry], c.n[2]) << c.entry;
  }
  // In flat mode each corner takes the normal of its own face: entry 4 belongs to face 1, entry 6
  // to the zero-area face 2, entry 11 to face 3.
  computeNormals(m, 1);
  EXPECT_EQ(m.ny[4], 1.0f);
  EXPECT_EQ(m.ny[6], 0.0f);
  EXPECT_EQ(m.nx[11], -1.0f);
}

TEST(Emit, FlatSendsOneNormalPerFaceSmoothOnePerCorner) {
  ModelHeader header;
  ASSERT_TRUE(build(modelWords({{0, {1, 2, 4}}}), header));
  std::string rest;
  // Nine empty meshes; substr(2) drops one of them, since mesh 0 is written separately and mesh 1
  // holds the plane. That makes 1 + 1 + 8 = 10.
  for (int k = 0; k < 9; ++k) rest += "be";
  EXPECT_EQ(emitAll(1), "be" "bntvtvtvntvtvtve" + rest.substr(2));
  EXPECT_EQ(emitAll(0), "be" "bntvntvntvntvntvntve" + rest.substr(2));
  RecordingEmitter rec;
  // The stored normals are still the smooth ones of the last emitAll. Both faces of the plane have
  // normal (0, 8, 0), so the average equals the flat value. The 16 calls are begin, two faces of 1
  // + 3 * 2 calls, and end.
  emitMesh(workMeshes[1], 1, rec);
  ASSERT_EQ(rec.calls.size(), 16u);
  EXPECT_EQ(rec.calls[1].y, 8.0f);   // face normal (0, 8, 0)
  EXPECT_EQ(rec.calls[2].x, 1.0f);   // (u, v) of corner 0: (1, 0)
  EXPECT_EQ(rec.calls[3].x, 1.0f);   // vertex a = (1, 0, -2)
  EXPECT_EQ(rec.calls[3].z, -2.0f);
  EXPECT_EQ(rec.calls[8].kind, 'n');  // face 1 starts with its normal
  EXPECT_EQ(rec.calls[10].x, -1.0f);  // then V2 = (-1, 0, 2)
  EXPECT_EQ(rec.calls[10].z, 2.0f);
}

TEST(BuildModel, CompilesListStateColourAndSurfaceTriangles) {
  KELVO_REQUIRE_GL(64, 64);
  std::vector<int32_t> words = modelWords({{1, {0, 2, 2, 2}}, {0, {7, 2, 2}}}, 1);
  words[0] = meshtest::bits(0.75f);
  buildModel(words.data(), static_cast<int32_t>(words.size()), 9);
  const GLuint first = modelList[9];
  EXPECT_NE(first, 0u);
  EXPECT_TRUE(glIsList(first));
  EXPECT_EQ(modelColour[9][0], 0.75f);
  EXPECT_EQ(modelColour[9][3], 0.5f);
  const SurfaceTriangles& s = surfaceTriangles[9];
  // 12 box triangles and 2 of the plane; the empty meshes between 0 and 7 add none. Each triangle
  // takes nine floats, so the plane starts at 9 * 12.
  ASSERT_EQ(s.triangleCount, 14);
  EXPECT_EQ(s.positions[0], -1.0f);             // box face 0, corner a: B0 = (-1, -1, -1)
  EXPECT_EQ(s.positions[9 * 12 + 0], 1.0f);     // plane of mesh 7 follows: (1, 0, -1)
  EXPECT_EQ(s.positions[9 * 12 + 2], -1.0f);
  // The state is read straight after buildModel, without calling the list. The sphere-map mode is
  // set while texture generation itself stays disabled.
  GLint src = 0, dst = 0, mode = 0;
  glGetIntegerv(GL_BLEND_SRC, &src);
  glGetIntegerv(GL_BLEND_DST, &dst);
  glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &mode);
  EXPECT_EQ(src, GL_SRC_ALPHA);
  EXPECT_EQ(dst, GL_DST_ALPHA);
  EXPECT_EQ(mode, GL_SPHERE_MAP);
  EXPECT_TRUE(glIsEnabled(GL_COLOR_MATERIAL));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
  // A second list is taken before the rebuild, so the rebuilt model cannot reuse the freed name.
  buildModel(words.data(), static_cast<int32_t>(words.size()), 10);
  std::vector<int32_t> empty = modelWords({});
  buildModel(empty.data(), static_cast<int32_t>(empty.size()), 9);
  EXPECT_TRUE(glIsList(modelList[9]));
  // With an equal name, glIsList(first) would answer for the new list, so the old one can be
  // checked only when the names differ.
  if (modelList[9] != first) {
    EXPECT_FALSE(glIsList(first));
  }
  EXPECT_EQ(surfaceTriangles[9].triangleCount, 0);
}
