// Scene kernels, each figure a ratio of two methods measured in the same run:
//  - particle order: the distance sort against the plain exchange sort ("exchange_per_fast");
//  - tube quads: noise once per ring against noise per corner use ("per_corner_per_ring");
//  - tube drawing: vertex arrays against immediate-mode calls of the same quads ("immediate_per_array").
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "scene/particles.h"
#include "scene/tube.h"
#include "tests/support/gl_test_context.h"

namespace {

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_ParticleOrder(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::mt19937 gen(7);
  std::vector<double> dist(n);
  for (double& d : dist) d = static_cast<double>(gen() % 1000) * 0.5;  // some equal distances
  std::vector<int32_t> order(n);
  double fast = 0, plain = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    particleOrder(dist.data(), n, order.data());
    fast += msSince(start);
    benchmark::DoNotOptimize(order.data());
    start = Clock::now();
    particleOrderExchange(dist.data(), n, order.data());
    plain += msSince(start);
    benchmark::DoNotOptimize(order.data());
  }
  state.counters["exchange_per_fast"] = plain / fast;
}
BENCHMARK(BM_ParticleOrder)->Arg(100)->Arg(1000)->Arg(10000);

struct CountingSink final : TubeSink {
  size_t quads = 0;
  float sum = 0;
  void quad(const TubeVertex c[4]) override {
    ++quads;
    sum += c[0].position[0];
  }
};

// The walk with every corner evaluating its own three noise values.
float perCornerTube(float a, float b, float c, int m, int n) {
  const float L = 32.0f * a, e = c * 0.25f;
  const int delta = 360 / n;
  auto point = [&](float h, int phi) {
    const float q = h / 32.0f;
    const float r = (L - h) * 3.0f / L * 0.1f * b;
    return static_cast<float>(std::sin(phi / 57.29577951308232) * r + tubeNoise(q, -3 * m)) + tubeNoise(q, -2 * m) +
           tubeNoise(q, -8 * m);
  };
  float sum = 0;
  float h = 0.05f;
  if (!(L > 0.05f)) return sum;
  do {
    for (int theta = 360; theta > 0; theta -= delta)
      sum += point(h, theta) + point(h - e, theta) + point(h - e, theta + delta) + point(h, theta + delta);
    h += e;
  } while (h < L);
  return sum;
}

void BM_TubeQuads(benchmark::State& state) {
  wobblePhase = 50.0f;
  double ring = 0, corner = 0;
  for (auto _ : state) {
    CountingSink sink;
    auto start = Clock::now();
    buildTube(0.4f, 1.0f, 0.3f, 3, 8, sink);
    ring += msSince(start);
    benchmark::DoNotOptimize(sink.sum);
    start = Clock::now();
    benchmark::DoNotOptimize(perCornerTube(0.4f, 1.0f, 0.3f, 3, 8));
    corner += msSince(start);
  }
  state.counters["per_corner_per_ring"] = corner / ring;
}
BENCHMARK(BM_TubeQuads);

struct ImmediateSink final : TubeSink {
  void quad(const TubeVertex c[4]) override {
    glNormal3fv(c[0].normal);
    for (int i = 0; i < 4; ++i) {
      glTexCoord2fv(c[i].texCoord);
      glVertex3fv(c[i].position);
    }
  }
};

// Tiny viewport: what remains is the cost of sending the vertices.
void BM_TubeDraw(benchmark::State& state) {
  if (!testgl::ensureContext(64, 64)) {
    state.SkipWithError("no GL context");
    return;
  }
  glViewport(0, 0, 1, 1);
  wobblePhase = 50.0f;
  double arrays = 0, immediate = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    drawTube(0.4f, 1.0f, 0.05f, 3, 12);
    glFinish();
    arrays += msSince(start);
    start = Clock::now();
    ImmediateSink sink;
    glBegin(GL_QUADS);
    buildTube(0.4f, 1.0f, 0.05f, 3, 12, sink);
    glEnd();
    glFinish();
    immediate += msSince(start);
  }
  state.counters["immediate_per_array"] = immediate / arrays;
}
BENCHMARK(BM_TubeDraw)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
