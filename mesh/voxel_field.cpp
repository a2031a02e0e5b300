// The voxel field: a 50^3 cube of integer cells filled by blobs, fractals, stamped spheres and
// blur, and turned into a blocky surface of squares in work mesh 0.
#include <cmath>

#include "base/random_stream.h"
#include "mesh/mesh_ops.h"

// Keeps a cube of integer cells that the field operations fill, blur and finally turn into squares
// in work mesh 0. Cells above the threshold count as solid, and fieldSurface puts a square
// wherever an empty cell touches a solid one. The vertex cache maps a grid corner to its vertex in
// that mesh, so neighbouring squares share vertices. fieldClear resets both arrays and has to run
// before a surface is built into a fresh mesh, because cached numbers refer to the mesh's current
// contents.
int32_t voxelField[kVoxelSize][kVoxelSize][kVoxelSize];
int32_t voxelVertexCache[kVoxelSize][kVoxelSize][kVoxelSize];

namespace {
constexpr int G = kVoxelSize;
// Shifts centred coordinates into cell units, so that 0 falls on cell 25.
constexpr float H = 25.0f;
constexpr int32_t kThreshold = 128;
constexpr int32_t kSurfaceFaceLimit = 23001;

double sinDeg(double degrees) { return std::sin(degrees / meshop::kDegreesPerRadian); }
double cosDeg(double degrees) { return std::cos(degrees / meshop::kDegreesPerRadian); }

// Integer part of a cell's new value. Values beyond the int range saturate; a NaN (the centre of
// a blob of strength 0) leaves the old value.
int32_t cellValue(double v, int32_t old) {
  if (std::isnan(v)) return old;
  // Converting an out-of-range double to int is undefined in C++, so the limits are tested before
  // the cast.
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

int32_t saturate(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

// Adds an inverse-square blob of strength s at (cx, cy, cz) in cell units to every cell. The
// centre cell itself gets an infinite quotient, which saturates to the largest cell value.
void addBlob(float cx, float cy, float cz, float s) {
  for (int x = 0; x < G; ++x)
    for (int y = 0; y < G; ++y)
      for (int z = 0; z < G; ++z) {
        const float dx = static_cast<float>(x) - cx, dy = static_cast<float>(y) - cy, dz = static_cast<float>(z) - cz;
        int32_t& cell = voxelField[x][y][z];
        // A cell 2 units from a blob of strength 2 gains 2 / 4 * 100 = 50. A negative strength
        // lowers cells, and takes one exactly at the centre to the smallest value.
        cell = cellValue(s / (dx * dx + dy * dy + dz * dz) * 100 + static_cast<float>(cell), cell);
      }
}

int32_t cornerVertex(MeshBuffer& m, int i, int j, int k) {
  int32_t& entry = voxelVertexCache[i][j][k];
  // -1 means that the corner has no vertex yet. entry is a reference, so the assignment also fills
  // the cache for the next square using this corner. Corner 0 lies at -2 and corner 20 at 0, a
  // tenth of a unit per cell.
  if (entry == -1) {
    entry = appendVertex(m, static_cast<float>(i) / 10 - 2, static_cast<float>(j) / 10 - 2,
                         static_cast<float>(k) / 10 - 2);
  } else if (entry < 0 || entry >= m.vertexCount) {
    throwMeshFault("voxel vertex cache names vertex %d of work mesh 0, which holds %d (fieldClear missing)", entry,
                   m.vertexCount);
  }
  return entry;
}

// Corner offsets (dx, dy, dz) of the two triangles on each side, for neighbours +x, -x, +y, -y, +z, -z.
struct SideSquare {
  int8_t step[3];
  int8_t corner[6][3];
};
// The corners are ordered so that both triangles of a square face the empty cell being visited,
// away from the solid neighbour. Changing the order of one triangle would flip its normal.
const SideSquare kSides[6] = {
    {{1, 0, 0}, {{1, 1, 1}, {1, 1, 0}, {1, 0, 0}, {1, 1, 1}, {1, 0, 0}, {1, 0, 1}}},
    {{-1, 0, 0}, {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}, {0, 0, 0}, {0, 1, 1}}},
    {{0, 1, 0}, {{0, 1, 1}, {0, 1, 0}, {1, 1, 0}, {0, 1, 1}, {1, 1, 0}, {1, 1, 1}}},
    {{0, -1, 0}, {{1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {0, 0, 1}}},
    {{0, 0, 1}, {{0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {0, 0, 1}, {1, 1, 1}, {1, 0, 1}}},
    {{0, 0, -1}, {{1, 1, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}}},
};
}  // namespace

namespace meshop {

void fieldClear(const float*) {
  for (int x = 0; x < G; ++x)
    for (int y = 0; y < G; ++y)
      for (int z = 0; z < G; ++z) {
        voxelField[x][y][z] = 0;
        voxelVertexCache[x][y][z] = -1;
      }
}

void fieldAdd(const float* p) {
  // Widened to 64 bits so that the sum cannot overflow before saturate clamps it.
  const int64_t amount = toInt(p[0]);
  for (auto& plane : voxelField)
    for (auto& row : plane)
      for (int32_t& cell : row) cell = saturate(cell + amount);
}

void fieldBlob(const float* p) { addBlob(p[0] + H, p[1] + H, p[2] + H, p[3]); }

// Replaces each inner cell by the mean of its six neighbours; its own old value does not count.
// The outer layer is read but not written, which keeps the neighbour indices inside the field.
void fieldBlur(const float* p) {
  const int32_t passes = toInt(p[0]);
  for (int32_t pass = 0; pass < passes; ++pass)
    for (int x = 1; x < G - 1; ++x)
      for (int y = 1; y < G - 1; ++y)
        for (int z = 1; z < G - 1; ++z) {
          // Each neighbour is divided before adding, so remainders are lost: six neighbours of 255
          // give 6 * 42 = 252, and six of 5 give 0. The field is updated in place, so the lower
          // neighbours already hold this pass's values.
          const int64_t sum = static_cast<int64_t>(voxelField[x + 1][y][z] / 6) + voxelField[x - 1][y][z] / 6 +
                              voxelField[x][y + 1][z] / 6 + voxelField[x][y - 1][z] / 6 +
                              voxelField[x][y][z + 1] / 6 + voxelField[x][y][z - 1] / 6;
          voxelField[x][y][z] = saturate(sum);
        }
}

// Each y slice iterates z = z * z - shift with a shift of its own, starting from the cell's
// position in the slice. The number of steps before the point escapes sets the cell.
void fieldFractal(const float* p) {
  for (int y = 0; y < G; ++y) {
    const float w = (2 * static_cast<float>(y) * p[5] * 255) / 50 - 25;
    const double shiftI = static_cast<double>(w * p[4] + p[6]) * 0.0025;
    const double shiftR = static_cast<double>(w * p[3] + p[6]) * 0.0025;
    for (int z = 0; z < G; ++z)
      for (int x = 0; x < G; ++x) {
        float zr = (static_cast<float>(25 - x) * p[2]) / 50 + p[0] / 20;
        float zi = (static_cast<float>(25 - z) * p[2]) / 50 + p[1] / 20;
        int counter = 120;
        for (;;) {
          // The squares are saved first because zi is overwritten before zr is computed from them.
          const float a = zr * zr, b = zi * zi;
          zi = static_cast<float>(2 * zr * zi - shiftI);
          zr = static_cast<float>(a - b - shiftR);
          --counter;
          if (counter == 0 || a + b >= 4) break;
        }
        // A point that never escapes ends with counter 0 and stores 255. One that leaves at the
        // first step has counter 119 and stores 255 - 252 = 3. Cells pass the solid threshold of
        // 128 from 61 steps on.
        int v = static_cast<int>(static_cast<float>(counter) / 120 * 255);
        v = v < 0 ? 0 : v > 255 ? 255 : v;
        voxelField[x][y][z] = 255 - v;
      }
  }
}

void fieldStampSpheres(const float* p) {
  const MeshBuffer& m = workMeshArg(p[0]);
  const int32_t R = toInt(p[1]);
  if (R < 0) return;
  const float r2 = static_cast<float>(R) * static_cast<float>(R);
  // Loop bounds as the integer parts of g - R and g + R, clipped to the field: cells outside
  // the field are skipped.
  auto range = [&](float g, int& lo, int& hi) {
    const float rf = static_cast<float>(R);
    // Clipping happens in double, before the cast, so that far-off vertices cannot overflow an
    // int. The upper bound is exclusive: g = 25 and R = 2 visit cells 23 to 26.
    const double l = std::trunc(g - rf), h = std::trunc(g + rf);
    lo = l < 0 ? 0 : l > G ? G : static_cast<int>(l);
    hi = h < 0 ? 0 : h > G ? G : static_cast<int>(h);
  };
  for (int32_t v = 0; v < m.vertexCount; ++v) {
    const float gx = m.x[v] * 10 + H, gy = m.y[v] * 10 + H, gz = m.z[v] * 10 + H;
    // A NaN would pass both clipping tests in range and reach the cast to int.
    if (!std::isfinite(gx) || !std::isfinite(gy) || !std::isfinite(gz)) continue;
    int x0, x1, y0, y1, z0, z1;
    range(gx, x0, x1);
    range(gy, y0, y1);
    range(gz, z0, z1);
    for (int i = x0; i < x1; ++i)
      for (int j = y0; j < y1; ++j)
        for (int k = z0; k < z1; ++k) {
          const float dx = static_cast<float>(i) - gx, dy = static_cast<float>(j) - gy, dz = static_cast<float>(k) - gz;
          if (dx * dx + dy * dy + dz * dz <= r2) voxelField[i][j][k] = 255;
        }
  }
}

void fieldRandomBlobs(const float* p) {
  const int32_t count = toInt(p[0]);
  const float strength = p[2];
  const int32_t mode = toInt(p[3]);
  const float q = p[4] * 100;
  RandomStream::seed(static_cast<uint32_t>(toInt(p[1])));
  for (int32_t b = 0; b < count; ++b) {
    // Drawn in a statement of its own because C++ does not fix the order of two calls within one
    // expression.
    const int first = RandomStream::draw() % 256;
    const double k = first - RandomStream::draw() % 256 + 22 * b;
    // The size is 10 to 29 before the sign is chosen, so the divisions by sp never meet zero.
    int sp = RandomStream::draw() % 20 + 10;
    if (RandomStream::draw() % 20 > 10) sp = -sp;
    const float q1 = -q / static_cast<float>(sp), q2 = q / static_cast<float>(sp);
    const double rad = kDegreesPerRadian;
    const double S1 = std::sin(q / 20 / rad + k + 11), C1 = cosDeg(-q / 11), S2 = sinDeg(q1);
    const double C2 = std::cos(q1 / 35 / rad + k + 22), S3 = std::sin(q2 / 22 / rad - k);
    const double S4 = sinDeg(q2 * 0.25), S5 = std::sin(2 * q2 / 33 / rad - 22 * k);
    const double S7 = std::sin(q1 / 11 / rad + k);
    // The sine terms keep cx and cy within 20 cells of the middle and cz within 15, so blob
    // centres stay inside the cube.
    const float cx = static_cast<float>(25 + 10 * S1 + 10 * C1 * S2);
    const float cy = static_cast<float>(25 + 10 * C2 - 10 * S3 * S4);
    const float cz = static_cast<float>(25 + 10 * S7 - 5 * S5 * S2);
    float s = strength;
    // Mode 1 varies the strength by up to a third either way.
    if (mode == 1) s = static_cast<float>(strength + (strength / 3) * std::sin(-q * 0.5 / rad - 11 * k + 40));
    addBlob(cx, cy, cz, s);
  }
}

void fieldSurface(const float* p) {
  const int32_t mx = toInt(p[0]), my = toInt(p[1]), mz = toInt(p[2]);
  if (mx < 0 || my < 0 || mz < 0) throwMeshFault("voxel surface margins %d, %d, %d below 0", mx, my, mz);
  MeshBuffer& m = workMeshes[0];
  // With margins of 0 the cells run from 1 to 47, so neighbours and corners reach from 0 to 48 and
  // stay inside the arrays. Negative margins would break that, hence the check above.
  for (int x = mx + 1; x < 48 - mx; ++x)
    for (int y = my + 1; y < 48 - my; ++y)
      for (int z = mz + 1; z < 48 - mz; ++z) {
        if (voxelField[x][y][z] > kThreshold) continue;
        for (const SideSquare& side : kSides) {
          if (voxelField[x + side.step[0]][y + side.step[1]][z + side.step[2]] <= kThreshold) continue;
          // Tested before each square of two faces, so starting from an empty mesh the count can
          // end at 23002. Past the limit the scan goes on without adding anything.
          if (m.faceCount >= kSurfaceFaceLimit) continue;
          int32_t q[6];
          for (int c = 0; c < 6; ++c)
            q[c] = cornerVertex(m, x + side.corner[c][0], y + side.corner[c][1], z + side.corner[c][2]);
          if (m.faceCount + 2 > kMeshFaceCapacity) throwMeshFault("more than %d faces in a mesh", kMeshFaceCapacity);
          for (int t = 0; t < 2; ++t) {
            const int32_t f = m.faceCount++;
            m.a[f] = q[3 * t];
            m.b[f] = q[3 * t + 1];
            m.c[f] = q[3 * t + 2];
          }
        }
      }
}

}  // namespace meshop
