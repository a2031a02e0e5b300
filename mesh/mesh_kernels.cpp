// The MeshBuffer instances of the kernels.
#include "mesh/mesh_kernels.h"

#include "mesh/mesh_ops.h"

// Binds the kernel templates to MeshBuffer, so callers that only need these plain functions do not
// have to include the template code. The float and double overloads share one calculation, and the
// float ones round its double result at the end.
void weldMesh(MeshBuffer& m, float tolerance) { kernels::weld(m, tolerance); }
void subdivideMesh(MeshBuffer& m) { kernels::subdivide(m); }
void relaxMesh(MeshBuffer& m, float percent) { kernels::relax(m, percent); }
void faceNormal(const MeshBuffer& m, int32_t f, double& nx, double& ny, double& nz) { kernels::faceNormal(m, f, nx, ny, nz); }
void faceNormal(const MeshBuffer& m, int32_t f, float& nx, float& ny, float& nz) { kernels::faceNormal(m, f, nx, ny, nz); }
void faceCentre(const MeshBuffer& m, int32_t f, double& x, double& y, double& z) { kernels::faceCentre(m, f, x, y, z); }
void faceCentre(const MeshBuffer& m, int32_t f, float& x, float& y, float& z) { kernels::faceCentre(m, f, x, y, z); }
