// GL tests: one hidden offscreen window with a compatibility context per test process.
#pragma once
#include <vector>
#include "base/gl.h"

namespace testgl {
// Makes a context with a default framebuffer of width x height (with 8 alpha bits, unlike the
// player's screen) current (recreated when the size
// changes). False when no GL context can be made; tests then GTEST_SKIP with the reason.
bool ensureContext(int width = 512, int height = 512);

// Reads the back buffer's RGBA pixels, bottom row first.
std::vector<unsigned char> readPixels(int x, int y, int width, int height);
}  // namespace testgl

#define KELVO_REQUIRE_GL(w, h) \
  do { if (!testgl::ensureContext((w), (h))) GTEST_SKIP() << "no GL context"; } while (0)
