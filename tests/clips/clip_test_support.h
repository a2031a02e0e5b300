// Shared pieces of the clip tests: the GL window, the texture tables, a clip builder and a
// feedback-mode recorder of the geometry a drawing sends.
#pragma once
#include <functional>
#include <initializer_list>
#include <vector>

#include "base/gl.h"
#include "tests/support/gl_test_context.h"

namespace cliptest {

constexpr int kWindowWidth = 512;
constexpr int kWindowHeight = 384;

// Makes the render targets (1: 256 x 256, 2..14: 512 x 512) and four asset slots once per
// context, sets the display mode to the test window and the full viewport.
void prepareTables();

// Timeline clip 0 with the type and parameters given (the others zero).
void setClip(int type, std::initializer_list<float> params);

// An RGBA texture of size x size whose rows below `split` are `lower` and the rest `upper`.
void fillTexture(GLuint texture, int size, int split, const unsigned char lower[4],
                 const unsigned char upper[4]);

// RGB(A) texel rows of a texture (level 0) read back as RGBA.
std::vector<unsigned char> textureImage(GLuint texture, int* width, int* height);

// One vertex as feedback reports it: window position, colour, texture coordinate.
struct FedVertex {
  float x, y, z;
  float r, g, b, a;
  float s, t;
};
using FedPolygon = std::vector<FedVertex>;

// Runs draw in feedback mode and returns the polygons GL received (after transform and clipping).
std::vector<FedPolygon> recordPolygons(const std::function<void()>& draw, size_t capacityFloats = 1 << 20);

// Every vertex of the polygons, with repeats (quads may arrive split into triangles) removed.
std::vector<FedVertex> distinctVertices(const std::vector<FedPolygon>& polygons);

}  // namespace cliptest
