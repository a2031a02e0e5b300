// Mesh operations: the dispatcher, the shared helpers and the operations other code calls directly.
//
// runOperation reseeds RandomStream with 10, then runs the operation of one OpSlot on the work
// meshes. Parameters are floats; those that mean an integer are truncated toward zero. Operations
// append after what a mesh holds. Faulty parameters (mesh or box number out of range, zero
// segments, a table or capacity overflow) throw a MeshFault before anything is written out of
// bounds; the builder turns it into a message and an empty model. No operation loops over a
// count that the buffers it fills do not bound: a count is checked against the room it needs
// before the loop, and work that fills nothing (copies of an empty mesh) is skipped.
//
// Precision, for every operation, the builder's normals and the voxel field:
// - The inputs of a formula are the values as they are stored: float parameters, float
//   positions, normals and texture coordinates, int words and cells.
// - Every arithmetic step inside a formula is done in double; sin, cos, sqrt and pow are the
//   double functions.
// - A result is rounded to float only when it is stored: into a MeshBuffer array (position,
//   normal, texture coordinate) or, as an int, into a voxel cell. Where a step is defined in
//   float it stays float: rotatePoint takes and returns a float point and rounds its sine and
//   cosine to float, and the cylinder and cone form their angle in float (dividing by 57.29578).
// - An integer part is taken of the double value.
// - Sums over faces or vertices (smooth normals, relax, face centres) accumulate in double in
//   face or vertex order and are rounded once when stored.
// Fused multiply-adds are off (-ffp-contract=off), so -O0 and -O2 builds give the same bits.
#pragma once
#include <cstdint>
#include "mesh/mesh_buffer.h"

constexpr int kOpSlotCount = 80;   // slot 0 is never used
constexpr int kOpParamCount = 60;
constexpr int kSelectionBoxCount = 15;
constexpr int kVoxelSize = 50;

struct OpSlot {
  int32_t opcode;
  int32_t paramCount;  // 0 marks an empty slot
  float params[kOpParamCount];
};

struct SelectionBox {
  float xMin, xMax, yMin, yMax, zMin, zMax;  // open intervals
};

extern OpSlot opSlots[kOpSlotCount];
extern SelectionBox selectionBoxes[kSelectionBoxCount];
extern int32_t activeBox;  // -1 when no box is in force

// Runs operation opcode with the parameters of opSlots[slot] (slot 1..79). Unknown codes do nothing.
void runOperation(int32_t opcode, int32_t slot);

// Name of an operation code for messages ("unknown" for codes that do nothing).
const char* operationName(int32_t opcode);

// Rotates the float point (x, y, z) in place by angle degrees about the axis (ax, ay, az) through
// the origin: sine and cosine rounded to float, the rest in double, the result rounded to float.
void rotatePoint(float& x, float& y, float& z, float ax, float ay, float az, double angle);

// True when (x, y, z) is strictly inside the active box, or when no box is active. Takes the
// double value of a point that is not stored (a face centre) as it is.
bool insideActiveBox(double x, double y, double z);

// Makes later faces take the vertex of the earliest face at the same place: bit-equal positions
// (+0 equal to -0) for tolerance <= 0, a distance at most tolerance otherwise.
void weldMesh(MeshBuffer& m, float tolerance);
// Splits every face into four; midpoints are shared among the vertices this pass makes.
void subdivideMesh(MeshBuffer& m);
// Moves every vertex used by two faces or more toward the mean centre of its faces.
void relaxMesh(MeshBuffer& m, float percent);

// Face normal (A - B) x (B - C) of face f, not normalised: in double, or rounded to float.
void faceNormal(const MeshBuffer& m, int32_t f, double& nx, double& ny, double& nz);
void faceNormal(const MeshBuffer& m, int32_t f, float& nx, float& ny, float& nz);

// Centre of face f: the mean of its corner positions, in double, or rounded to float.
void faceCentre(const MeshBuffer& m, int32_t f, double& x, double& y, double& z);
void faceCentre(const MeshBuffer& m, int32_t f, float& x, float& y, float& z);

// The voxel field and its vertex cache, cell (x, y, z) at [x][y][z]; they persist across models.
extern int32_t voxelField[kVoxelSize][kVoxelSize][kVoxelSize];
extern int32_t voxelVertexCache[kVoxelSize][kVoxelSize][kVoxelSize];

// Operation bodies, p = the slot's 60 parameters. Used by the dispatcher table.
namespace meshop {
void plane(const float* p);
void box(const float* p);
void cylinder(const float* p);
void cone(const float* p);
void sphere(const float* p);
void torus(const float* p);
void rotate(const float* p);
void translate(const float* p);
void scale(const float* p);
void subdivide(const float* p);
void relax(const float* p);
void weld(const float* p);
void flipFaces(const float* p);
void jitter(const float* p);
void defineBox(const float* p);
void selectBox(const float* p);
void loadInputMesh(const float* p);
void projectUV(const float* p);
void deleteInBox(const float* p);
void mirrorCopy(const float* p);
void scaleUV(const float* p);
void repeatCopies(const float* p);
void extrudeFaces(const float* p);
void offsetUV(const float* p);
void sineWarp(const float* p);
void scatterCopies(const float* p);
void clearMesh(const float* p);
void copyMesh(const float* p);
void fieldAdd(const float* p);
void fieldBlur(const float* p);
void fieldFractal(const float* p);
void fieldBlob(const float* p);
void fieldClear(const float* p);
void fieldSurface(const float* p);
void fieldRandomBlobs(const float* p);
void fieldStampSpheres(const float* p);

// Gives the next model its full allowance of voxel work (the builder calls it before each model).
void resetVoxelWork();

// Parameter helpers shared by the operation files.
int32_t toInt(float v);                   // truncation toward zero, saturated; NaN gives 0
MeshBuffer& workMeshArg(float v);         // work mesh number 0..9, else a fault
int32_t meshNumberArg(float v);           // 0..9, else a fault
constexpr double kDegreesPerRadian = 57.29577951308232;
}  // namespace meshop
