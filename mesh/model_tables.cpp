// Per-model result tables and the GL side of the build: fixed state, display list, surface table.
#include "mesh/model_tables.h"

#include <cstdio>

#include "mesh/mesh_builder.h"
#include "mesh/mesh_ops.h"

// Runs a model's word list into the shared work meshes, then records all of them in one display
// list and copies their corner positions into the surface table. The tables here are indexed by
// the same model number. The meshes must be built before the list is compiled and must still be
// unchanged when the positions are copied.
GLuint modelList[kMaxModels] = {};
float modelColour[kMaxModels][4] = {};
SurfaceTriangles surfaceTriangles[kMaxModels] = {};
int32_t modelCount = 0;

namespace {
// Records a mesh into the display list being compiled.
struct GlEmitter final : MeshEmitter {
  void begin() override { glBegin(GL_TRIANGLES); }
  void normal(float x, float y, float z) override { glNormal3f(x, y, z); }
  void texCoord(float u, float v) override { glTexCoord2f(u, v); }
  void vertex(float x, float y, float z) override { glVertex3f(x, y, z); }
  void end() override { glEnd(); }
};

// Called before glNewList, so these settings take effect on the context at once and are not
// replayed when the list is drawn.
void setModelGlState() {
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  glEnable(GL_COLOR_MATERIAL);
  glDisable(GL_ALPHA_TEST);
  glBlendFunc(GL_SRC_ALPHA, GL_DST_ALPHA);
}

void fillSurfaceTriangles(SurfaceTriangles& out) {
  int32_t total = 0;
  for (const MeshBuffer& m : workMeshes) total += m.faceCount;
  // The table owns the array; a rebuild frees the old one, and deleting null on the first build
  // does nothing. Two triangles need 18 floats.
  delete[] out.positions;
  out.positions = total > 0 ? new float[9 * static_cast<size_t>(total)] : nullptr;
  float* p = out.positions;
  for (const MeshBuffer& m : workMeshes)
    for (int32_t f = 0; f < m.faceCount; ++f) {
      const int32_t corners[3] = {m.a[f], m.b[f], m.c[f]};
      for (int32_t i : corners) {
        *p++ = m.x[i];
        *p++ = m.y[i];
        *p++ = m.z[i];
      }
    }
  out.triangleCount = total;
}
}  // namespace

namespace {
// The GL half of a build: the display list of the work meshes and the surface table.
void compileModel(const ModelHeader& header, int32_t modelIndex) {
  setModelGlState();
  for (int k = 0; k < 4; ++k) modelColour[modelIndex][k] = header.colour[k];
  if (modelList[modelIndex] != 0) glDeleteLists(modelList[modelIndex], 1);
  const GLuint list = glGenLists(1);
  modelList[modelIndex] = list;
  glNewList(list, GL_COMPILE);
  GlEmitter emitter;
  for (MeshBuffer& m : workMeshes) {
    computeNormals(m, header.flatShading);
    emitMesh(m, header.flatShading, emitter);
  }
  glEndList();
  // Normals do not move positions, so the surface table reads the meshes as they stand.
  fillSurfaceTriangles(surfaceTriangles[modelIndex]);
}

bool modelNumberFits(int32_t modelIndex) {
  if (modelIndex >= 0 && modelIndex < kMaxModels) return true;
  std::fprintf(stderr, "mesh: model %d: model number outside 0 to %d; not built\n", modelIndex, kMaxModels - 1);
  return false;
}
}  // namespace

void buildModel(const int32_t* words, int32_t wordCount, int32_t modelIndex) {
  if (!modelNumberFits(modelIndex)) return;
  ModelHeader header;
  buildModelMeshes(words, wordCount, modelIndex, header);
  compileModel(header, modelIndex);
}

bool rebuildModel(const int32_t* words, int32_t wordCount, int32_t modelIndex) {
  if (!modelNumberFits(modelIndex)) return false;
  ModelHeader header;
  if (!buildModelMeshes(words, wordCount, modelIndex, header)) return false;
  compileModel(header, modelIndex);
  return true;
}
