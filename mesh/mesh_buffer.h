// Mesh banks, the operation table and the selection boxes shared by the builder and the operations.
//
// A MeshBuffer is one triangle mesh in parallel fixed arrays: positions per vertex, normals and
// texture coordinates per face corner (entry 3 * face + corner). Both banks of ten meshes are
// allocated once, statically, and reused by every model. Every write that grows a mesh goes
// through appendVertex / appendFace, which stop the build with a MeshFault instead of writing past
// a capacity.
#pragma once
#include <cstdint>
#include <cstdio>

constexpr int kMeshVertexCapacity = 65536;
constexpr int kMeshCornerCapacity = 98304;
constexpr int kMeshFaceCapacity = 32768;
constexpr int kMeshBankSize = 10;

struct MeshBuffer {
  static constexpr int32_t kVertexCapacity = kMeshVertexCapacity;
  static constexpr int32_t kFaceCapacity = kMeshFaceCapacity;
  int32_t vertexCount;
  float x[kMeshVertexCapacity], y[kMeshVertexCapacity], z[kMeshVertexCapacity];
  float nx[kMeshCornerCapacity], ny[kMeshCornerCapacity], nz[kMeshCornerCapacity];
  float u[kMeshCornerCapacity], v[kMeshCornerCapacity];
  int32_t faceCount;
  int32_t a[kMeshFaceCapacity], b[kMeshFaceCapacity], c[kMeshFaceCapacity];
};

extern MeshBuffer inputMeshes[kMeshBankSize];  // the model's raw meshes; operations only read them
extern MeshBuffer workMeshes[kMeshBankSize];   // the meshes operations build; together the model

// A fault in model data found while building: the build of that model stops and reports it.
struct MeshFault {
  char text[192];
};

// Throws a MeshFault with a printf-style text.
[[noreturn]] void throwMeshFault(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Appends a vertex; returns its index. Faults when the mesh is full. Mesh is MeshBuffer or any
// struct of the same fields and capacity constants (benchmarks use larger ones).
template <class Mesh>
int32_t appendVertex(Mesh& m, float x, float y, float z) {
  if (m.vertexCount >= Mesh::kVertexCapacity) throwMeshFault("more than %d vertices in a mesh", Mesh::kVertexCapacity);
  const int32_t i = m.vertexCount++;
  m.x[i] = x;
  m.y[i] = y;
  m.z[i] = z;
  return i;
}

// Appends a face with the texture coordinates of its corners a, b, c; returns its index.
// Faults when the mesh is full.
template <class Mesh>
int32_t appendFace(Mesh& m, int32_t a, int32_t b, int32_t c, float ua, float va, float ub, float vb, float uc,
                   float vc) {
  if (m.faceCount >= Mesh::kFaceCapacity) throwMeshFault("more than %d faces in a mesh", Mesh::kFaceCapacity);
  const int32_t f = m.faceCount++;
  m.a[f] = a;
  m.b[f] = b;
  m.c[f] = c;
  m.u[3 * f] = ua;
  m.v[3 * f] = va;
  m.u[3 * f + 1] = ub;
  m.v[3 * f + 1] = vb;
  m.u[3 * f + 2] = uc;
  m.v[3 * f + 2] = vc;
  return f;
}
