// Model decoding, the build sequence of the work meshes, corner normals and mesh emission.
#include "mesh/mesh_builder.h"

#include <cstdio>
#include <cstring>

#include "mesh/mesh_kernels.h"
#include "mesh/mesh_ops.h"

namespace {

// Turns a model's word list into finished work meshes, then into normals and a stream of
// triangles. Decoding fills the shared operation table and the input meshes first, so a malformed
// list is rejected before any operation has run. Faults during a build are thrown and caught in
// one place, which keeps the message here for later reading. Results stay in the global work
// meshes until the next build replaces them. computeNormals has to run before emitMesh with the
// same shading flag, since emission only reads stored normals.
char g_lastFault[320] = "";

// Reads words in order and faults when the list ends early.
struct WordReader {
  const int32_t* words;
  int32_t count;
  int32_t next = 0;

  int32_t integer(const char* what) {
    if (next >= count) throwMeshFault("word list ends early (%d words) reading %s", count, what);
    return words[next++];
  }
  float real(const char* what) {
    const int32_t w = integer(what);
    float f;
    // The word's bits are reinterpreted, not converted: the integer 1065353216 (0x3F800000) reads
    // as 1.0.
    std::memcpy(&f, &w, sizeof f);
    return f;
  }
};

void emptyWorkMeshes() {
  for (MeshBuffer& m : workMeshes) {
    m.vertexCount = 0;
    m.faceCount = 0;
  }
}

void readInputMesh(WordReader& in, MeshBuffer& m) {
  const int32_t V = in.integer("the vertex count");
  const int32_t F = in.integer("the face count");
  if (V < 0 || V > kMeshVertexCapacity) throwMeshFault("vertex count %d outside 0 to %d", V, kMeshVertexCapacity);
  if (F < 0 || F > kMeshFaceCapacity) throwMeshFault("face count %d outside 0 to %d", F, kMeshFaceCapacity);
  // The counts stay at zero until the last face is read, so a fault midway leaves this mesh empty,
  // not half filled.
  m.vertexCount = 0;
  m.faceCount = 0;
  for (int32_t i = 0; i < V; ++i) {
    m.x[i] = in.real("a vertex");
    m.y[i] = in.real("a vertex");
    m.z[i] = in.real("a vertex");
  }
  for (int32_t f = 0; f < F; ++f) {
    int32_t* corners[3] = {m.a, m.b, m.c};
    for (int32_t* corner : corners) {
      const int32_t index = in.integer("a face");
      if (index < 0 || index >= V) throwMeshFault("face %d names vertex %d of %d", f, index, V);
      corner[f] = index;
    }
    for (int k = 0; k < 3; ++k) {
      m.u[3 * f + k] = in.real("a face");
      m.v[3 * f + k] = in.real("a face");
    }
  }
  m.vertexCount = V;
  m.faceCount = F;
}

// Which part of the list a fault belongs to, for the message.
struct Place {
  char text[48];
};

}  // namespace

bool buildModelMeshes(const int32_t* words, int32_t wordCount, int32_t modelIndex, ModelHeader& header) {
  std::memset(&header, 0, sizeof header);
  Place place;
  std::snprintf(place.text, sizeof place.text, "header");
  try {
    // Slots the list does not fill keep a parameter count of 0, which the run loop below skips.
    for (OpSlot& slot : opSlots) std::memset(&slot, 0, sizeof slot);
    WordReader in{words, wordCount < 0 ? 0 : wordCount};
    for (float& c : header.colour) c = in.real("the colour");
    header.flatShading = in.integer("the shading");
    const int32_t slotCount = in.integer("the slot count");
    in.integer("the header");
    in.integer("the header");
    // The stored count includes slot 0, which holds no record: a count of 5 means records 1 to 4,
    // and 1, 0 or a negative count means none.
    const int32_t records = slotCount < 2 ? 0 : slotCount - 1;
    if (records > kOpSlotCount - 1) throwMeshFault("%d records, at most %d fit", records, kOpSlotCount - 1);
    for (int32_t r = 1; r <= records; ++r) {
      std::snprintf(place.text, sizeof place.text, "record %d", r);
      OpSlot& slot = opSlots[r];
      slot.opcode = in.integer("the operation code");
      std::snprintf(place.text, sizeof place.text, "record %d (%s)", r, operationName(slot.opcode));
      const int32_t paramCount = in.integer("the parameter count");
      if (paramCount < 0 || paramCount > kOpParamCount)
        throwMeshFault("parameter count %d outside 0 to %d", paramCount, kOpParamCount);
      slot.paramCount = paramCount;
      for (int32_t k = 0; k < paramCount; ++k) slot.params[k] = in.real("the parameters");
    }
    for (int32_t k = 0; k < kMeshBankSize; ++k) {
      std::snprintf(place.text, sizeof place.text, "input mesh %d", k);
      readInputMesh(in, inputMeshes[k]);
    }
    if (in.next != in.count) {
      std::snprintf(place.text, sizeof place.text, "end of list");
      throwMeshFault("%d words left over after the input meshes", in.count - in.next);
    }
    for (MeshBuffer& m : workMeshes) {
      m.vertexCount = 0;
      m.faceCount = 0;
      std::memset(m.a, 0, sizeof m.a);
      std::memset(m.b, 0, sizeof m.b);
      std::memset(m.c, 0, sizeof m.c);
    }
    activeBox = -1;
    meshop::resetVoxelWork();
    for (int32_t r = 1; r < kOpSlotCount; ++r) {
      // A record without parameters counts as empty, so its operation is not run even if its code
      // is valid.
      if (opSlots[r].paramCount <= 0) continue;
      std::snprintf(place.text, sizeof place.text, "record %d (%s)", r, operationName(opSlots[r].opcode));
      runOperation(opSlots[r].opcode, r);
    }
  } catch (const MeshFault& fault) {
    std::snprintf(g_lastFault, sizeof g_lastFault, "mesh: model %d, %s: %s", modelIndex, place.text, fault.text);
    std::fprintf(stderr, "%s; the model is left empty\n", g_lastFault);
    // Operations before the failing one may already have built geometry; emptying every mesh keeps
    // a partial model from being drawn.
    emptyWorkMeshes();
    activeBox = -1;
    return false;
  }
  return true;
}

const char* lastModelFault() { return g_lastFault; }

void computeNormals(MeshBuffer& m, int32_t flat) {
  if (flat != 0) {
    for (int32_t f = 0; f < m.faceCount; ++f) {
      float nx, ny, nz;
      // The float arguments choose the overload that works in double and rounds once; the length
      // is twice the face's area, not 1.
      faceNormal(m, f, nx, ny, nz);
      for (int k = 0; k < 3; ++k) {
        m.nx[3 * f + k] = nx;
        m.ny[3 * f + k] = ny;
        m.nz[3 * f + k] = nz;
      }
    }
    return;
  }
  kernels::smoothNormals(m);
}

void emitMesh(const MeshBuffer& m, int32_t flat, MeshEmitter& out) {
  out.begin();
  for (int32_t f = 0; f < m.faceCount; ++f) {
    const int32_t corners[3] = {m.a[f], m.b[f], m.c[f]};
    for (int k = 0; k < 3; ++k) {
      const int32_t e = 3 * f + k;
      // Flat shading relies on the receiver keeping the current normal for corners 1 and 2, as
      // OpenGL does.
      if (k == 0 || flat == 0) out.normal(m.nx[e], m.ny[e], m.nz[e]);
      out.texCoord(m.u[e], m.v[e]);
      const int32_t i = corners[k];
      out.vertex(m.x[i], m.y[i], m.z[i]);
    }
  }
  out.end();
}
