// Warped planes: the vertex-array emitter against the immediate-mode reference, on the offscreen
// context. The figure is the ratio of the two in one run (counter "immediate_per_array").
//
// The shipped look: 10 copies of a 64 x 64 grid (grid exponent 6), warp mode 0.
#include <chrono>

#include <benchmark/benchmark.h>

#include "audio/music_clock.h"
#include "base/shared_state.h"
#include "clips/effects.h"
#include "clips/warped_grid.h"
#include "tests/support/gl_test_context.h"

namespace {

constexpr int kWidth = 512, kHeight = 384;

bool prepare(benchmark::State& state) {
  if (!testgl::ensureContext(kWidth, kHeight)) {
    state.SkipWithError("no GL context");
    return false;
  }
  displayMode.width = kWidth;
  displayMode.height = kHeight;
  static GLuint texture = 0;
  if (!texture) {
    unsigned char pixels[64 * 64 * 4];
    for (int k = 0; k < 64 * 64 * 4; ++k) pixels[k] = static_cast<unsigned char>(k * 7);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    textureSlot[0] = texture;
  }
  MusicClock = musicClockFor(65000);
  return true;
}

// One frame of the clip: the grids drawn and finished. tinyViewport leaves almost no pixels, so
// what remains is the cost of sending the corners.
double frameMs(GridEmitter emitter, bool tinyViewport) {
  setGridEmitter(emitter);
  glViewport(0, 0, tinyViewport ? 1 : kWidth, tinyViewport ? 1 : kHeight);
  const auto start = std::chrono::steady_clock::now();
  glEnable(GL_TEXTURE_2D);
  drawWarpedPlanes(4.0f, 10.0f, 1.0f, 0, 20.0f, 0.3f, 4, 1, 3.0f, 3, 25.0f, 6);
  glDisable(GL_TEXTURE_2D);
  glFinish();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_WarpedPlanes(benchmark::State& state) {
  if (!prepare(state)) return;
  const bool tiny = state.range(0) != 0;
  double immediate = 0, arrays = 0;
  for (auto _ : state) {
    immediate += frameMs(GridEmitter::Immediate, tiny);
    arrays += frameMs(GridEmitter::VertexArray, tiny);
  }
  setGridEmitter(GridEmitter::VertexArray);
  const double frames = static_cast<double>(state.iterations());
  state.counters["immediate_ms"] = immediate / frames;
  state.counters["array_ms"] = arrays / frames;
  state.counters["immediate_per_array"] = immediate / arrays;
}
BENCHMARK(BM_WarpedPlanes)->ArgName("tiny_viewport")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The corner data alone, without GL: reference formulas per corner against the sine tables.
void BM_GridCornersReference(benchmark::State& state) {
  static GridCorner out[4 * 64 * 64];
  const GridWarp warp = gridWarpFor(0.06f, 0, 812.5f, 64);
  for (auto _ : state) {
    int k = 0;
    for (int i = 0; i < 64; ++i) {
      for (int j = 0; j < 64; ++j) {
        out[k++] = gridCorner(warp, i, j + 1);
        out[k++] = gridCorner(warp, i + 1, j + 1);
        out[k++] = gridCorner(warp, i + 1, j);
        out[k++] = gridCorner(warp, i, j);
      }
    }
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_GridCornersReference);

void BM_GridCornersTables(benchmark::State& state) {
  static GridCorner out[4 * 64 * 64];
  const GridWarp warp = gridWarpFor(0.06f, 0, 812.5f, 64);
  for (auto _ : state) {
    benchmark::DoNotOptimize(buildGridCorners(warp, out));
  }
}
BENCHMARK(BM_GridCornersTables);

}  // namespace

BENCHMARK_MAIN();
