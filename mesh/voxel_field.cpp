// The voxel field: a 50^3 cube of integer cells filled by blobs, fractals, stamped spheres and
// blur, and turned into a blocky surface of squares in work mesh 0.
//
// Precision as for every mesh operation (mesh_ops.h): each formula is double from the stored
// float parameters and int cells, a cell stores the integer part of the double value. A sum
// beyond the int range saturates. A blob whose centre is exactly a cell leaves that cell as it
// is: the quotient there is infinite, and saturating it to the int maximum would let one blob
// outweigh the whole field after a blur.
//
// Work: a model's voxel operations together visit at most kVoxelWorkPerModel cells (blob, blur
// pass, fractal, stamp and scatter all count), which bounds counts that no buffer bounds (blur
// passes, random blobs) and keeps a model's build well under a second; a blur stops early once a
// pass changes nothing, since every later pass would repeat it.
#include <cmath>

#include "base/int_range.h"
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
constexpr double H = 25.0;
constexpr int32_t kThreshold = 128;
constexpr int32_t kSurfaceFaceLimit = 23001;

double sinDeg(double degrees) { return std::sin(degrees / meshop::kDegreesPerRadian); }
double cosDeg(double degrees) { return std::cos(degrees / meshop::kDegreesPerRadian); }

// Cell steps a model's voxel operations may take: 512 passes over the field, or 4 fractals.
constexpr int64_t kVoxelWorkPerModel = int64_t{1} << 26;
int64_t voxelWorkLeft = kVoxelWorkPerModel;

void chargeVoxelWork(int64_t cells, const char* what) {
  if (cells > voxelWorkLeft)
    throwMeshFault("%s takes the model's voxel work past %lld cell steps", what,
                   static_cast<long long>(kVoxelWorkPerModel));
  voxelWorkLeft -= cells;
}

// Integer part of a cell's new value. Values beyond the int range saturate; a NaN (the centre of
// a blob of strength 0) leaves the old value.
int32_t cellValue(double v, int32_t old) {
  return std::isnan(v) ? old : truncToInt32(v);
}

int32_t saturate(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

// Adds an inverse-square blob of strength s at (cx, cy, cz) in cell units to every cell. A cell
// exactly at the centre has no defined value and is left as it is.
void addBlob(double cx, double cy, double cz, double s, const char* what) {
  chargeVoxelWork(G * G * G, what);
  for (int x = 0; x < G; ++x)
    for (int y = 0; y < G; ++y)
      for (int z = 0; z < G; ++z) {
        const double dx = x - cx, dy = y - cy, dz = z - cz;
        const double q = dx * dx + dy * dy + dz * dz;
        if (q == 0) continue;
        int32_t& cell = voxelField[x][y][z];
        cell = cellValue(s / q * 100 + cell, cell);
      }
}

int32_t cornerVertex(MeshBuffer& m, int i, int j, int k) {
  int32_t& entry = voxelVertexCache[i][j][k];
  if (entry == -1) {
    entry = appendVertex(m, static_cast<float>(i / 10.0 - 2), static_cast<float>(j / 10.0 - 2),
                         static_cast<float>(k / 10.0 - 2));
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

void resetVoxelWork() { voxelWorkLeft = kVoxelWorkPerModel; }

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

void fieldBlob(const float* p) { addBlob(p[0] + H, p[1] + H, p[2] + H, p[3], "fieldBlob"); }

void fieldBlur(const float* p) {
  const int32_t passes = toInt(p[0]);
  for (int32_t pass = 0; pass < passes; ++pass) {
    chargeVoxelWork((G - 2) * (G - 2) * (G - 2), "fieldBlur");
    bool changed = false;
    for (int x = 1; x < G - 1; ++x)
      for (int y = 1; y < G - 1; ++y)
        for (int z = 1; z < G - 1; ++z) {
          const int64_t sum = static_cast<int64_t>(voxelField[x + 1][y][z] / 6) + voxelField[x - 1][y][z] / 6 +
                              voxelField[x][y + 1][z] / 6 + voxelField[x][y - 1][z] / 6 +
                              voxelField[x][y][z + 1] / 6 + voxelField[x][y][z - 1] / 6;
          const int32_t value = saturate(sum);
          changed = changed || value != voxelField[x][y][z];
          voxelField[x][y][z] = value;
        }
    if (!changed) return;  // a pass that changed nothing repeats itself
  }
}

void fieldFractal(const float* p) {
  chargeVoxelWork(int64_t{G} * G * G * 120, "fieldFractal");
  for (int y = 0; y < G; ++y) {
    const double w = (2.0 * y * p[5] * 255) / 50 - 25;
    const double shiftI = (w * p[4] + p[6]) * 0.0025;
    const double shiftR = (w * p[3] + p[6]) * 0.0025;
    for (int z = 0; z < G; ++z)
      for (int x = 0; x < G; ++x) {
        double zr = (static_cast<double>(25 - x) * p[2]) / 50 + p[0] / 20.0;
        double zi = (static_cast<double>(25 - z) * p[2]) / 50 + p[1] / 20.0;
        int counter = 120;
        for (;;) {
          const double a = zr * zr, b = zi * zi;
          zi = 2 * zr * zi - shiftI;
          zr = a - b - shiftR;
          --counter;
          if (counter == 0 || a + b >= 4) break;
        }
        int v = static_cast<int>(counter / 120.0 * 255);
        v = v < 0 ? 0 : v > 255 ? 255 : v;
        voxelField[x][y][z] = 255 - v;
      }
  }
}

void fieldStampSpheres(const float* p) {
  const MeshBuffer& m = workMeshArg(p[0]);
  const int32_t R = toInt(p[1]);
  if (R < 0) return;
  const double r2 = static_cast<double>(R) * R;
  // Loop bounds as the integer parts of g - R and g + R, clipped to the field: cells outside
  // the field are skipped.
  auto range = [&](double g, int& lo, int& hi) {
    const double l = std::trunc(g - R), h = std::trunc(g + R);
    lo = l < 0 ? 0 : l > G ? G : static_cast<int>(l);
    hi = h < 0 ? 0 : h > G ? G : static_cast<int>(h);
  };
  for (int32_t v = 0; v < m.vertexCount; ++v) {
    const double gx = m.x[v] * 10.0 + H, gy = m.y[v] * 10.0 + H, gz = m.z[v] * 10.0 + H;
    if (!std::isfinite(gx) || !std::isfinite(gy) || !std::isfinite(gz)) continue;
    int x0, x1, y0, y1, z0, z1;
    range(gx, x0, x1);
    range(gy, y0, y1);
    range(gz, z0, z1);
    if (x0 >= x1 || y0 >= y1 || z0 >= z1) continue;
    chargeVoxelWork(int64_t{x1 - x0} * (y1 - y0) * (z1 - z0), "fieldStampSpheres");
    for (int i = x0; i < x1; ++i)
      for (int j = y0; j < y1; ++j)
        for (int k = z0; k < z1; ++k) {
          const double dx = i - gx, dy = j - gy, dz = k - gz;
          if (dx * dx + dy * dy + dz * dz <= r2) voxelField[i][j][k] = 255;
        }
  }
}

void fieldRandomBlobs(const float* p) {
  const int32_t count = toInt(p[0]);
  const double strength = p[2];
  const int32_t mode = toInt(p[3]);
  const double q = p[4] * 100.0;
  RandomStream::seed(static_cast<uint32_t>(toInt(p[1])));
  for (int32_t b = 0; b < count; ++b) {
    const int first = RandomStream::draw() % 256;
    const double k = first - RandomStream::draw() % 256 + 22 * b;
    int sp = RandomStream::draw() % 20 + 10;
    if (RandomStream::draw() % 20 > 10) sp = -sp;
    const double q1 = -q / sp, q2 = q / sp;
    const double rad = kDegreesPerRadian;
    const double S1 = std::sin(q / 20 / rad + k + 11), C1 = cosDeg(-q / 11), S2 = sinDeg(q1);
    const double C2 = std::cos(q1 / 35 / rad + k + 22), S3 = std::sin(q2 / 22 / rad - k);
    const double S4 = sinDeg(q2 * 0.25), S5 = std::sin(2 * q2 / 33 / rad - 22 * k);
    const double S7 = std::sin(q1 / 11 / rad + k);
    const double cx = 25 + 10 * S1 + 10 * C1 * S2;
    const double cy = 25 + 10 * C2 - 10 * S3 * S4;
    const double cz = 25 + 10 * S7 - 5 * S5 * S2;
    double s = strength;
    if (mode == 1) s = strength + (strength / 3) * std::sin(-q * 0.5 / rad - 11 * k + 40);
    addBlob(cx, cy, cz, s, "fieldRandomBlobs");
  }
}

void fieldSurface(const float* p) {
  const int32_t mx = toInt(p[0]), my = toInt(p[1]), mz = toInt(p[2]);
  if (mx < 0 || my < 0 || mz < 0) throwMeshFault("voxel surface margins %d, %d, %d below 0", mx, my, mz);
  // A margin of 24 or more already leaves nothing to scan; larger ones must not overflow m + 1.
  auto clamp = [](int32_t margin) { return margin > G ? G : margin; };
  const int bx = clamp(mx), by = clamp(my), bz = clamp(mz);
  MeshBuffer& m = workMeshes[0];
  for (int x = bx + 1; x < 48 - bx; ++x)
    for (int y = by + 1; y < 48 - by; ++y)
      for (int z = bz + 1; z < 48 - bz; ++z) {
        if (voxelField[x][y][z] > kThreshold) continue;
        for (const SideSquare& side : kSides) {
          if (voxelField[x + side.step[0]][y + side.step[1]][z + side.step[2]] <= kThreshold) continue;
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
