// Sphere-face patch: one face of a cube, cut into 10 x 10 cells and pushed onto the unit sphere.
// The dome view of the clip renderer and the environment sphere object draw with it.
#pragma once
#include "base/gl.h"

// Draws the -Z face (x, y in [-0.5, 0.5], z = -0.5) as one GL_QUADS primitive of 10 x 10 cells,
// every corner scaled to unit length; texture coordinates come from the unscaled grid position,
// (p + 0.501) * 0.995, so the outermost texels are never sampled. Binds nothing; uses the current
// texture and colour. Needs a current GL context.
void drawSphereFacePatch();

// Patches on the faces of a cube around the origin, face k textured with faceTextures[k]: face 1
// ahead (-Z), 5 behind (only withBackFace), 4 then 3 from a quarter and three quarters turn about
// X, 0 then 2 from the same turns about Y. The directions match the environment capture's face
// slots. Needs a current GL context.
void drawSpherePatches(const GLuint* faceTextures, bool withBackFace);

// One corner of the patch as it is sent: texture coordinate and unit-length position.
struct SpherePatchCorner {
  float s, t;
  float x, y, z;
};

// The corner the patch sends for grid position (gx, gy) on the plane z = -0.5 (pure).
SpherePatchCorner spherePatchCorner(float gx, float gy);
