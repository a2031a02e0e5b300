// Per-model results of the mesh builder, read by the object drawing and the particle emitters.
#pragma once
#include <cstdint>
#include "base/gl.h"

constexpr int kMaxModels = 64;

// A model's triangles as a flat list of corner positions (9 floats a triangle), for particle spawning.
struct SurfaceTriangles {
  float* positions = nullptr;
  int32_t triangleCount = 0;
};

extern GLuint modelList[kMaxModels];          // display list of each model
extern float modelColour[kMaxModels][4];      // header colour; drawing uses r, g, b
extern SurfaceTriangles surfaceTriangles[kMaxModels];
extern int32_t modelCount;                    // number of models in the model table

// Builds model modelIndex from its word list (wordCount words): runs its operations, compiles
// its display list, fills its SurfaceTriangles. A malformed list builds an empty model and
// reports the fault on standard error. Needs a current GL context.
void buildModel(const int32_t* words, int32_t wordCount, int32_t modelIndex);

// As buildModel, but words that fault leave the model as it was (display list, colour, surface
// triangles) and return false; lastModelFault() then says why. Needs a current GL context.
bool rebuildModel(const int32_t* words, int32_t wordCount, int32_t modelIndex);
