// Weld (exact and with a tolerance), subdivide, relax and smooth normals: the near-linear kernels
// at 2 000, 20 000 and 100 000 faces. Each benchmark times the kernel; where the plain quadratic
// reading finishes in reasonable time (up to 20 000 faces) it is run once on the same input and
// the counter plain_over_fast gives the ratio of its time to the kernel's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "mesh/mesh_kernels.h"
#include "tests/mesh/plain_readings.h"

namespace {
// A mesh of the MeshBuffer layout with room for the largest benchmark and its subdivision.
struct BigMesh {
  static constexpr int32_t kVertexCapacity = 1 << 21;
  static constexpr int32_t kFaceCapacity = 1 << 19;
  int32_t vertexCount;
  float x[kVertexCapacity], y[kVertexCapacity], z[kVertexCapacity];
  float nx[3 * kFaceCapacity], ny[3 * kFaceCapacity], nz[3 * kFaceCapacity];
  float u[3 * kFaceCapacity], v[3 * kFaceCapacity];
  int32_t faceCount;
  int32_t a[kFaceCapacity], b[kFaceCapacity], c[kFaceCapacity];
};

constexpr int32_t kPlainLimit = 20000;

void copyMesh(BigMesh& to, const BigMesh& from) {
  const size_t v = sizeof(float) * from.vertexCount, f = sizeof(int32_t) * from.faceCount;
  to.vertexCount = from.vertexCount;
  to.faceCount = from.faceCount;
  std::memcpy(to.x, from.x, v);
  std::memcpy(to.y, from.y, v);
  std::memcpy(to.z, from.z, v);
  std::memcpy(to.a, from.a, f);
  std::memcpy(to.b, from.b, f);
  std::memcpy(to.c, from.c, f);
  std::memcpy(to.u, from.u, 3 * f);
  std::memcpy(to.v, from.v, 3 * f);
}

enum class Kernel { kWeldExact, kWeldTolerance, kSubdivide, kRelax, kSmoothNormals };

void runFast(Kernel k, BigMesh& m) {
  switch (k) {
    case Kernel::kWeldExact: kernels::weld(m, 0); break;
    case Kernel::kWeldTolerance: kernels::weld(m, 0.3f); break;
    case Kernel::kSubdivide: kernels::subdivide(m); break;
    case Kernel::kRelax: kernels::relax(m, 40); break;
    case Kernel::kSmoothNormals: kernels::smoothNormals(m); break;
  }
}

void runPlain(Kernel k, BigMesh& m) {
  switch (k) {
    case Kernel::kWeldExact: plain::weld(m, 0); break;
    case Kernel::kWeldTolerance: plain::weld(m, 0.3f); break;
    case Kernel::kSubdivide: plain::subdivide(m); break;
    case Kernel::kRelax: plain::relax(m, 40); break;
    case Kernel::kSmoothNormals: plain::smoothNormals(m); break;
  }
}

void benchKernel(benchmark::State& state, Kernel kernel) {
  const int32_t faces = static_cast<int32_t>(state.range(0));
  std::unique_ptr<BigMesh> input(new BigMesh()), work(new BigMesh());
  plain::generateSoup(*input, faces, kernel == Kernel::kWeldTolerance ? 0.2f : 0.0f, 1);
  // Relax and normals run on a welded mesh, where vertices are shared.
  if (kernel == Kernel::kRelax || kernel == Kernel::kSmoothNormals) kernels::weld(*input, 0);
  double fastSeconds = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    copyMesh(*work, *input);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    runFast(kernel, *work);
    fastSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++runs;
    benchmark::DoNotOptimize(work->a[0]);
  }
  if (faces <= kPlainLimit && runs > 0) {
    copyMesh(*work, *input);
    const auto start = std::chrono::steady_clock::now();
    runPlain(kernel, *work);
    const double plainSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["plain_over_fast"] = plainSeconds / (fastSeconds / static_cast<double>(runs));
  } else {
    state.SetLabel("plain reading not run (does not finish in reasonable time)");
  }
}

void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(2000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
}
}  // namespace

BENCHMARK_CAPTURE(benchKernel, weld_exact, Kernel::kWeldExact)->Apply(sizes);
BENCHMARK_CAPTURE(benchKernel, weld_tolerance, Kernel::kWeldTolerance)->Apply(sizes);
BENCHMARK_CAPTURE(benchKernel, subdivide, Kernel::kSubdivide)->Apply(sizes);
BENCHMARK_CAPTURE(benchKernel, relax, Kernel::kRelax)->Apply(sizes);
BENCHMARK_CAPTURE(benchKernel, smooth_normals, Kernel::kSmoothNormals)->Apply(sizes);

BENCHMARK_MAIN();
