// Process-wide tables shared by several subsystems: the display mode, the render-target
// textures, the texture slots and the generated images waiting for upload.
//
// Texture numbers: wherever the project names a texture, n >= 0 is texture slot n and a
// negative number -n is render-target texture n.
#pragma once
#include <cstdint>
#include "base/gl.h"

// The screen size the show draws at; read every frame by the frame driver and the renderers.
struct DisplayMode {
  uint32_t width = 1024;
  uint32_t height = 768;
  int32_t colourDepth = 32;
  int32_t fullscreen = 0;
};
extern DisplayMode displayMode;

// Render-target textures, numbered from 1: entry 1 is 256 x 256, entries 2..14 are 512 x 512.
// 1..3 screen copies, 4..9 environment-cube faces, 10..14 dome-view faces. Entry 0 is unused.
constexpr int kRenderTargetCount = 15;
extern GLuint renderTargets[kRenderTargetCount];

// Asset textures by list position.
constexpr int kMaxAssets = 64;
extern GLuint textureSlot[kMaxAssets];

// A generated image waiting for upload (RGBA, 8 bits a channel, size x size pixels).
struct PendingImage {
  unsigned char* pixels = nullptr;  // owned; freed after upload
  int size = 0;
};
extern PendingImage pendingImages[kMaxAssets];

// The load's trace on standard output: every word of the uniform scan and the line before the
// models. It is for debugging and nothing reads it back, so it is off unless the player is run
// with --trace; without it standard output stays quiet.
extern bool traceOutput;

// GL texture name for a project texture number (slot n, or render target -n); 0 when out of range.
GLuint textureForNumber(int number);
