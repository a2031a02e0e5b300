// Procedural tubes: a tapering stack of polygonal rings along +Y, bent by a seeded noise.
//
// The geometry is a pure function of (a, b, c, m, n) and `wobblePhase`; `buildTube` produces it
// quad by quad for any sink, and `drawTube` sends it to GL through vertex arrays, strip by strip,
// with exactly the vertices, normals and texture coordinates an immediate-mode GL_QUADS walk
// would send, in the same order.
#pragma once
#include <cstdint>

// Phase that shifts the tube noise over time: 256 x track 23 of a tube object, 0 otherwise.
extern float wobblePhase;

// Displacement noise at p for a seed (reseeds the random stream with -3 x seed; reads wobblePhase).
float tubeNoise(float p, int32_t seed);

// One vertex as it is sent: position, normal (shared by the quad), texture coordinate.
struct TubeVertex {
  float position[3];
  float normal[3];
  float texCoord[2];
};

// Receives the tube quads in drawing order; a strip is one ring of quads between two levels.
struct TubeSink {
  virtual void quad(const TubeVertex corners[4]) = 0;  // A, B, C, D
  virtual void endStrip() {}
  virtual ~TubeSink() = default;
};

// Walks the tube of length parameter a (ends at level 32 a), radius parameter b, step c (levels
// advance by c / 4; the caller keeps it positive), noise seed m and n sides. Each ring's noise is
// evaluated once; at most 65 536 strips are walked. Nothing is emitted when 32 a <= 0.05, when
// n > 360 (the integer angle step 360 / n would be 0) or n < 1. Pure apart from the random stream.
void buildTube(float a, float b, float c, int32_t m, int32_t n, TubeSink& sink);

// Draws the tube under the current modelview matrix (pushed and popped) as quads with normals and
// texture coordinates, in the current colour and texture. Needs a current GL context.
void drawTube(float a, float b, float c, int32_t m, int32_t n);
