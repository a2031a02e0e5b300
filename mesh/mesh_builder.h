// The CPU side of building a model: decoding its word list, running its operations, normals and
// the emission of its triangles through a small seam (GL display list in the player, a recorder in
// tests).
#pragma once
#include <cstdint>
#include "mesh/mesh_buffer.h"

// Receives a mesh's immediate-mode calls in order.
struct MeshEmitter {
  virtual ~MeshEmitter() = default;
  virtual void begin() = 0;  // glBegin(GL_TRIANGLES)
  virtual void normal(float x, float y, float z) = 0;
  virtual void texCoord(float u, float v) = 0;
  virtual void vertex(float x, float y, float z) = 0;
  virtual void end() = 0;
};

struct ModelHeader {
  float colour[4];
  int32_t flatShading;
};

// Decodes the word list into the operation table and the input meshes, resets the work meshes
// and the active box, and runs every non-empty slot in order. On a fault it prints a message
// naming the model, the record and the fault on standard error, leaves every work mesh empty
// and returns false. The header is filled as far as it was read.
bool buildModelMeshes(const int32_t* words, int32_t wordCount, int32_t modelIndex, ModelHeader& header);

// The message of the last fault buildModelMeshes reported ("mesh: model 3, record 5 (extrude): ..."),
// "" before any.
const char* lastModelFault();

// Corner normals of a mesh: flat != 0 gives each face its own normal at its three corners; 0
// gives every corner the average normal of the faces that use its vertex (not normalised).
void computeNormals(MeshBuffer& m, int32_t flat);

// Sends a mesh as one triangle list: begin, per face normal(s), texture coordinates and vertices,
// end. Flat shading sends corner 0's normal once per face.
void emitMesh(const MeshBuffer& m, int32_t flat, MeshEmitter& out);
