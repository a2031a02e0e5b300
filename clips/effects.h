// Two-dimensional clip effects: a texture drawn as a stack of semi-transparent copies seen
// through a 60-degree lens, each copy nearer the viewer and turned further about the view axis.
//
// Texture numbers: 0, 1, 2 are render targets 1, 2, 3; 3 and above are asset slot (number - 3).
// Blend numbers index the blend factor table (0 GL_ZERO ... 9 GL_ONE_MINUS_SRC_COLOR).
// Both effects want blending and 2D texturing enabled by the caller, leave blending enabled, the
// depth test and lighting enabled, and the 60-degree projection loaded: the caller restores its own.
// All need a current GL context.
#pragma once
#include <cstdint>
#include "base/gl.h"

// Quads shifted by offset pattern 0..3 (none, circle, random jitter, spiral); a pattern above 3
// sets up state and draws nothing. The random pattern reseeds RandomStream with trunc(3 * n).
void drawQuadEcho(float depthSpread, float copyCount, float brightness, int32_t pattern, float twist,
                  float alpha, int32_t blendSource, int32_t blendDest, int32_t textureNumber);

// Fine grids whose texture coordinates ripple with the music clock (warp modes 0..3; mode 3 has
// no ripple). Grid of trunc(2^gridExponent) cells a side, at most 256; asset textures are shown
// with their rows turned over.
void drawWarpedPlanes(float depthSpread, float copyCount, float brightness, int32_t warpMode,
                      float twist, float alpha, int32_t blendSource, int32_t blendDest,
                      float warpAmplitude, int32_t textureNumber, float warpSpeed,
                      int32_t gridExponent);

// One warped grid: translate to (x, y, z), rotate about x, y, z (degrees), scale by
// (widthFactor * 1.1, 1, depthFactor), then cells x cells quads on the unit square of the
// y = 0 plane. Leaves the matrix stack as found.
void drawWarpedGrid(float x, float y, float z, float rotX, float rotY, float rotZ, float widthFactor,
                    float depthFactor, float amplitude, int32_t warpMode, float phase, int32_t cells);

// Cells a side for a grid exponent: trunc(2^exponent), capped at 256 (0 for negative). Pure.
int32_t warpedGridCells(int32_t gridExponent);

// The GL texture name a clip texture number selects (0 when outside the tables).
GLuint clipTexture(int32_t textureNumber);
