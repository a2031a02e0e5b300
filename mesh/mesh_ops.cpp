// Dispatcher, shared helpers, primitives, transforms, selection boxes and texture-coordinate edits.
#include "mesh/mesh_ops.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <utility>

#include "base/int_range.h"
#include "base/random_stream.h"

// Holds the shared mesh banks and runs the operations that build a model in them. runOperation
// looks up the code in a table and passes the slot's parameters as a plain float array, in which
// each function finds its arguments by position. The primitives append to whatever the mesh
// already holds, so their indices start from the vertex count found on entry. Moves, rotations and
// scaling touch only vertices inside the active box, which persists from one operation to the
// next, while flips and texture edits here cover the whole mesh. Bad arguments throw a fault that
// ends the build.
MeshBuffer inputMeshes[kMeshBankSize];
MeshBuffer workMeshes[kMeshBankSize];
OpSlot opSlots[kOpSlotCount];
SelectionBox selectionBoxes[kSelectionBoxCount];
// An index into selectionBoxes, or -1 when no box restricts the operations.
int32_t activeBox = -1;

// Formats into the fault's own fixed buffer, cutting off longer text, and throws it by value, so
// the message outlives the arguments it was made from.
void throwMeshFault(const char* format, ...) {
  MeshFault fault;
  va_list args;
  va_start(args, format);
  std::vsnprintf(fault.text, sizeof fault.text, format, args);
  va_end(args);
  throw fault;
}

namespace {
using OpFunction = void (*)(const float*);
struct OpEntry {
  const char* name;
  OpFunction run;  // nullptr: accepted, does nothing
};

// Indexed by operation code; codes outside the table do nothing.
const OpEntry kOperations[] = {
    {"plane", meshop::plane},
    {"box", meshop::box},
    {"cylinder", meshop::cylinder},
    {"cone", meshop::cone},
    {"sphere", meshop::sphere},
    {"torus", meshop::torus},
    {"rotate", meshop::rotate},
    {"translate", meshop::translate},
    {"scale", meshop::scale},
    {"subdivide", meshop::subdivide},
    {"relax", meshop::relax},
    {"weld", meshop::weld},
    {"flipFaces", meshop::flipFaces},
    {"jitter", meshop::jitter},
    {"defineBox", meshop::defineBox},
    {"selectBox", meshop::selectBox},
    {"loadInputMesh", meshop::loadInputMesh},
    {"projectUV", meshop::projectUV},
    {"deleteInBox", meshop::deleteInBox},
    {"mirrorCopy", meshop::mirrorCopy},
    {"tagFaces", nullptr},
    {"scaleUV", meshop::scaleUV},
    {"repeatCopies", meshop::repeatCopies},
    {"unknown", nullptr},
    {"extrudeFaces", meshop::extrudeFaces},
    {"offsetUV", meshop::offsetUV},
    {"sineWarp", meshop::sineWarp},
    {"scatterCopies", meshop::scatterCopies},
    {"clearMesh", meshop::clearMesh},
    {"copyMesh", meshop::copyMesh},
    {"unknown", nullptr},
    {"unknown", nullptr},
    {"fieldAdd", meshop::fieldAdd},
    {"fieldBlur", meshop::fieldBlur},
    {"fieldFractal", meshop::fieldFractal},
    {"fieldBlob", meshop::fieldBlob},
    {"unknown", nullptr},
    {"fieldClear", meshop::fieldClear},
    {"fieldSurface", meshop::fieldSurface},
    {"fieldRandomBlobs", meshop::fieldRandomBlobs},
    {"fieldStampSpheres", meshop::fieldStampSpheres},
};
constexpr int32_t kOperationCount = sizeof kOperations / sizeof kOperations[0];

double sinDeg(double degrees) { return std::sin(degrees / meshop::kDegreesPerRadian); }
double cosDeg(double degrees) { return std::cos(degrees / meshop::kDegreesPerRadian); }

// Segment counts must be at least 1; truncation happens first (2.9 means 2).
int32_t segmentArg(float v, const char* what) {
  // A value such as 0.9 becomes 0 and faults, which also keeps callers from dividing by a zero
  // count.
  const int32_t n = meshop::toInt(v);
  if (n < 1) throwMeshFault("%s count %g is below 1", what, static_cast<double>(v));
  return n;
}

// Each vertex is tested at its position just before f changes it, so one that moves into or out of
// the box is neither handled twice nor missed.
template <typename F>
void forSelectedVertices(MeshBuffer& m, F&& f) {
  for (int32_t i = 0; i < m.vertexCount; ++i)
    if (insideActiveBox(m.x[i], m.y[i], m.z[i])) f(i);
}

// Vertex index of each torus row and column.
int32_t g_torusIndex[256][256];
}  // namespace

const char* operationName(int32_t opcode) {
  if (opcode < 0 || opcode >= kOperationCount) return "unknown";
  return kOperations[opcode].name;
}

void runOperation(int32_t opcode, int32_t slot) {
  // Seeding with the same value before every operation keeps the random draws of one from shifting
  // those of the next, so adding or removing a record does not disturb the others' sequences.
  RandomStream::seed(10);
  if (opcode < 0 || opcode >= kOperationCount || !kOperations[opcode].run) return;
  kOperations[opcode].run(opSlots[slot].params);
}

// Splits the point into its part along the axis, which stays, and its part across, which turns by
// the cosine and the cross product of axis and point by the sine. A point (1, 0, 0) turned 90
// degrees about (0, 1, 0) lands at (0, 0, -1), apart from rounding. The axis is used as given, not
// normalised: with an axis of length 2 and angle 0, the point comes out scaled by 4.
void rotatePoint(float& x, float& y, float& z, float ax, float ay, float az, double angle) {
  const double radians = angle / meshop::kDegreesPerRadian;
  // Sine and cosine are rounded to float before use, while the rest stays in double until the
  // final store; changing either step can alter the last bits of the result.
  const double s = static_cast<float>(std::sin(radians));
  const double c = static_cast<float>(std::cos(radians));
  const double px = x, py = y, pz = z, dx = ax, dy = ay, dz = az;
  const double d = dx * px + dy * py + dz * pz;
  const double rx = dx * d + ((dy * dy + dz * dz) * px - dx * (dy * py + dz * pz)) * c + (dy * pz - dz * py) * s;
  const double ry = dy * d + ((dx * dx + dz * dz) * py - dy * (dx * px + dz * pz)) * c + (dz * px - dx * pz) * s;
  const double rz = dz * d + ((dx * dx + dy * dy) * pz - dz * (dx * px + dy * py)) * c + (dx * py - dy * px) * s;
  x = static_cast<float>(rx);
  y = static_cast<float>(ry);
  z = static_cast<float>(rz);
}

bool insideActiveBox(double x, double y, double z) {
  if (activeBox < 0) return true;
  const SelectionBox& b = selectionBoxes[activeBox];
  // The comparisons are strict, so a point on the box's surface is outside, and a box whose
  // minimum is not below its maximum on some axis selects nothing.
  return b.xMin < x && x < b.xMax && b.yMin < y && y < b.yMax && b.zMin < z && z < b.zMax;
}

namespace meshop {

int32_t toInt(float v) { return truncToInt32(v); }

int32_t meshNumberArg(float v) {
  const int32_t n = toInt(v);
  // The check follows truncation, so 9.9 selects mesh 9, while the message shows the argument as
  // it was given.
  if (n < 0 || n >= kMeshBankSize) throwMeshFault("mesh number %g outside 0 to 9", static_cast<double>(v));
  return n;
}

MeshBuffer& workMeshArg(float v) { return workMeshes[meshNumberArg(v)]; }

void plane(const float* p) {
  MeshBuffer& m = workMeshArg(p[0]);
  const float w = p[1], d = p[2];
  const int32_t v0 = appendVertex(m, w / 2, 0, -d / 2);
  appendVertex(m, -w / 2, 0, -d / 2);
  appendVertex(m, -w / 2, 0, d / 2);
  appendVertex(m, w / 2, 0, d / 2);
  // Both triangles are wound so that faceNormal points to +y when width and depth are positive.
  appendFace(m, v0 + 0, v0 + 1, v0 + 2, 1, 0, 0, 0, 0, 1);
  appendFace(m, v0 + 2, v0 + 3, v0 + 0, 0, 1, 1, 1, 1, 0);
}

void box(const float* p) {
  struct BoxFace {
    int8_t corner[3];
    int8_t uv[6];
  };
  // A corner number adds 4 for +x, 2 for +y and 1 for +z, so corner 6 is (+hx, +hy, -hz). The uv
  // numbers are u, v pairs in the same order as the three corners.
  static const BoxFace kFaces[12] = {
      {{0, 1, 2}, {0, 0, 0, 1, 1, 0}}, {{1, 3, 2}, {0, 1, 1, 1, 1, 0}},  // -x
      {{7, 6, 2}, {0, 1, 0, 0, 1, 0}}, {{2, 3, 7}, {1, 0, 1, 1, 0, 1}},  // +y
      {{4, 6, 7}, {0, 0, 1, 0, 1, 1}}, {{7, 5, 4}, {1, 1, 0, 1, 0, 0}},  // +x
      {{0, 4, 5}, {1, 0, 0, 0, 0, 1}}, {{0, 5, 1}, {1, 0, 0, 1, 1, 1}},  // -y
      {{6, 4, 0}, {0, 1, 1, 1, 1, 0}}, {{2, 6, 0}, {0, 0, 0, 1, 1, 0}},  // -z
      {{1, 5, 7}, {1, 0, 1, 1, 0, 1}}, {{1, 7, 3}, {1, 0, 0, 1, 0, 0}},  // +z
  };
  MeshBuffer& m = workMeshArg(p[0]);
  const float hx = p[1] / 2, hy = p[2] / 2, hz = p[3] / 2;
  const int32_t v0 = m.vertexCount;
  // The nesting order produces the corner numbers the face table uses; swapping the loops would
  // scramble the box.
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k) appendVertex(m, i ? hx : -hx, j ? hy : -hy, k ? hz : -hz);
  for (const BoxFace& f : kFaces)
    appendFace(m, v0 + f.corner[0], v0 + f.corner[1], v0 + f.corner[2], f.uv[0], f.uv[1], f.uv[2], f.uv[3],
               f.uv[4], f.uv[5]);
}

void cylinder(const float* p) {
  MeshBuffer& m = workMeshArg(p[0]);
  const float h = p[1], rx = p[2], rz = p[3];
  const int32_t n = segmentArg(p[4], "segment");
  // Added up in 64 bits because a huge segment count would overflow 32, and checked before the
  // first vertex so that an oversized request fails without a long loop.
  if (2 + 2 * static_cast<int64_t>(n) + m.vertexCount > kMeshVertexCapacity)
    throwMeshFault("more than %d vertices in a mesh", kMeshVertexCapacity);
  const float nf = static_cast<float>(n);
  const int32_t top = appendVertex(m, 0, h / 2, 0);
  const int32_t bottom = appendVertex(m, 0, -h / 2, 0);
  // The top ring is written first and the bottom ring right after it, so bottom point i sits n
  // places after top point i.
  for (int pass = 0; pass < 2; ++pass) {
    const float y = pass == 0 ? h / 2 : -h / 2;
    for (int32_t i = 0; i < n; ++i) {
      const float theta = static_cast<float>(i) * 360.0f / nf / 57.29578f;
      appendVertex(m, static_cast<float>(rx * std::sin(static_cast<double>(theta))), y,
                   static_cast<float>(rz * std::cos(static_cast<double>(theta))));
    }
  }
  const int32_t ring = top + 2;
  for (int32_t i = 0; i < n; ++i) {
    // The last segment closes on the ring's first point, but its u still runs up to 1: with n = 4
    // and i = 3, j is 0 and u1 is 1. Texture coordinates belong to face corners, so the seam needs
    // no duplicate vertices.
    const int32_t j = i + 1 >= n ? 0 : i + 1;
    const int32_t ti = ring + i, tj = ring + j, bi = ring + n + i, bj = ring + n + j;
    const float u0 = static_cast<float>(i) / nf, u1 = static_cast<float>(i + 1) / nf;
    appendFace(m, bj, tj, ti, u1, 1, u1, 0, u0, 0);
    appendFace(m, ti, bi, bj, u0, 0, u0, 1, u1, 1);
    appendFace(m, ti, tj, top, u0, 0, u1, 0, 0, 1);
    appendFace(m, bj, bi, bottom, u0, 1, u1, 1, 0, 0);
  }
}

void cone(const float* p) {
  MeshBuffer& m = workMeshArg(p[0]);
  const float h = p[1], r = p[2];
  const int32_t n = segmentArg(p[3], "segment");
  if (2 + static_cast<int64_t>(n) + m.vertexCount > kMeshVertexCapacity)
    throwMeshFault("more than %d vertices in a mesh", kMeshVertexCapacity);
  const float nf = static_cast<float>(n);
  // The base lies at y = 0 and the apex at y = h, whereas the cylinder is centred on the origin.
  const int32_t apex = appendVertex(m, 0, h, 0);
  const int32_t centre = appendVertex(m, 0, 0, 0);
  for (int32_t i = 0; i < n; ++i) {
    // The division comes before the multiplication by 360, the reverse of the cylinder's order; in
    // float the two can round differently, so they are not interchangeable bit for bit.
    const float theta = static_cast<float>(i) / nf * 360.0f / 57.29578f;
    appendVertex(m, static_cast<float>(r * std::sin(static_cast<double>(theta))), 0,
                 static_cast<float>(r * std::cos(static_cast<double>(theta))));
  }
  const int32_t ring = apex + 2;
  // Dividing by n + 1 makes u run from 1 / (n + 1) to 1: with n = 4, the first segment spans 0.2
  // to 0.4 and the last 0.8 to 1.
  const float n1 = nf + 1;
  for (int32_t i = 1; i <= n; ++i) {
    const int32_t mIndex = i == n ? 0 : i;
    const float ui = static_cast<float>(i) / n1, ui1 = static_cast<float>(i + 1) / n1;
    appendFace(m, apex, ring + i - 1, ring + mIndex, 0.5f, 0, ui, 1, ui1, 1);
    appendFace(m, ring + mIndex, ring + i - 1, centre, ui1, 0, ui, 0, 0.5f, 1);
  }
}

void sphere(const float* p) {
  MeshBuffer& m = workMeshArg(p[0]);
  const float rx = p[1], ry = p[2], rz = p[3];
  const int32_t s = segmentArg(p[4], "segment");
  const int32_t r = segmentArg(p[5], "ring");
  // The grid has r + 1 rows of s + 2 points: 8 segments and 4 rings need 5 * 10 = 50 vertices.
  if ((static_cast<int64_t>(r) + 1) * (static_cast<int64_t>(s) + 2) + m.vertexCount > kMeshVertexCapacity)
    throwMeshFault("more than %d vertices in a mesh", kMeshVertexCapacity);
  const float sf = static_cast<float>(s), rf = static_cast<float>(r);
  const int32_t v0 = m.vertexCount;
  for (int32_t j = 0; j <= r; ++j) {
    const double phi = j * (360.0 / r) * 0.5;
    const double sinPhi = sinDeg(phi), cosPhi = cosDeg(phi);
    for (int32_t i = 0; i <= s + 1; ++i) {
      const double theta = i * (360.0 / s);
      appendVertex(m, static_cast<float>(rx * sinDeg(theta) * sinPhi), static_cast<float>(ry * cosPhi),
                   static_cast<float>(rz * cosDeg(theta) * sinPhi));
    }
  }
  auto P = [&](int32_t i, int32_t j) { return v0 + j * (s + 2) + i; };
  // At 180 degrees the computed sine is not exactly zero, so the points of the last row can differ
  // slightly and an exact weld would not join them. Faces that reach this pole therefore share one
  // point of the row.
  const int32_t bottomPole = P(1, r);
  for (int32_t i = 0; i <= s; ++i) {
    const int32_t i1 = i + 1 > s ? 0 : i + 1;
    const float u0 = static_cast<float>(i) / sf, u1 = static_cast<float>(i + 1) / sf;
    for (int32_t j = 0; j < r; ++j) {
      const float w0 = -static_cast<float>(j) / rf, w1 = -static_cast<float>(j + 1) / rf;
      const bool last = j == r - 1;
      appendFace(m, last ? bottomPole : P(i1, j + 1), P(i1, j), P(i, j), u1, w1, u1, w0, u0, w0);
      // In the last ring two corners of this triangle are the same pole vertex, so it has no area
      // but still counts as a face: 8 segments and 4 rings give 9 * 4 * 2 = 72 faces.
      appendFace(m, last ? bottomPole : P(i, j + 1), last ? bottomPole : P(i1, j + 1), P(i, j), u0, w1, u1, w1,
                 u0, w0);
    }
  }
  // Tolerance 0 joins only equal positions, such as the points of the top row, whose sine is
  // exactly zero. It redirects face corners throughout the mesh, including geometry that was there
  // before the sphere, and leaves the vertex count unchanged.
  weldMesh(m, 0);
}

void torus(const float* p) {
  MeshBuffer& m = workMeshArg(p[0]);
  const int32_t major = segmentArg(p[1], "ring segment");
  const int32_t minor = segmentArg(p[2], "tube segment");
  const float R = p[3], r = p[4];
  // The loops below write rows 0 to major + 1 and columns 0 to minor, so these limits keep the
  // last index at 255. They also keep the vertex product within 32 bits.
  if (major > 254 || minor > 255)
    throwMeshFault("torus of %d x %d segments exceeds its 256 x 256 table", major, minor);
  if ((major + 2) * (minor + 1) + m.vertexCount > kMeshVertexCapacity)
    throwMeshFault("more than %d vertices in a mesh", kMeshVertexCapacity);
  const float Mf = static_cast<float>(major), mf = static_cast<float>(minor);
  for (int32_t i = 0; i <= major + 1; ++i) {
    const double alpha = static_cast<double>(i) / major * 360.0;
    for (int32_t j = 0; j <= minor; ++j) {
      // The 45 degree offset turns the tube's outline: with 4 tube segments, the points fall at
      // 45, 135, 225 and 315 degrees, which gives a square with level and upright sides.
      const double beta = static_cast<double>(j) / minor * 360.0 + 45.0;
      const double ring = R + static_cast<double>(r) * sinDeg(beta);
      g_torusIndex[i][j] = appendVertex(m, static_cast<float>(ring * sinDeg(alpha)),
                                        static_cast<float>(r * cosDeg(beta)),
                                        static_cast<float>(ring * cosDeg(alpha)));
    }
  }
  for (int32_t i = 1; i <= major; ++i) {
    // Faces use rows 1 to major and close from the last back to row 1: with 4 ring segments, these
    // are the rows at 90, 180, 270 and 360 degrees.
    const int32_t i1 = i + 1 > major ? 1 : i + 1;
    const float u0 = static_cast<float>(i) / Mf, u1 = static_cast<float>(i + 1) / Mf;
    for (int32_t j = 0; j < minor; ++j) {
      const int32_t j1 = j + 1 > minor - 1 ? 0 : j + 1;
      const float w0 = static_cast<float>(j + 1) / mf, w1 = static_cast<float>(j + 2) / mf;
      appendFace(m, g_torusIndex[i1][j1], g_torusIndex[i1][j], g_torusIndex[i][j], u1, w1, u1, w0, u0, w0);
      appendFace(m, g_torusIndex[i][j1], g_torusIndex[i1][j1], g_torusIndex[i][j], u0, w1, u1, w1, u0, w0);
    }
  }
}

void rotate(const float* p) {
  MeshBuffer& m = workMeshArg(p[0]);
  // The turn is about an axis through the origin, not through the mesh's centre, with the angle in
  // degrees.
  forSelectedVertices(m, [&](int32_t i) { rotatePoint(m.x[i], m.y[i], m.z[i], p[1], p[2], p[3], p[4]); });
}

void translate(const float* p) {
  MeshBuffer& m = workMeshArg(p[0]);
  forSelectedVertices(m, [&](int32_t i) {
    m.x[i] += p[1];
    m.y[i] += p[2];
    m.z[i] += p[3];
  });
}

void scale(const float* p) {
  MeshBuffer& m = workMeshArg(p[0]);
  // Scaling is about the origin and leaves face order alone, so an odd number of negative factors
  // mirrors the shape and turns its faces inside out until flipFaces is run.
  forSelectedVertices(m, [&](int32_t i) {
    m.x[i] *= p[1];
    m.y[i] *= p[2];
    m.z[i] *= p[3];
  });
}

void flipFaces(const float* p) {
  MeshBuffer& m = workMeshArg(p[0]);
  for (int32_t f = 0; f < m.faceCount; ++f) {
    // Exchanging the first and last corner reverses the winding and so negates the computed
    // normal; the texture coordinates must move with their corners.
    std::swap(m.a[f], m.c[f]);
    std::swap(m.u[3 * f], m.u[3 * f + 2]);
    std::swap(m.v[3 * f], m.v[3 * f + 2]);
  }
}

void defineBox(const float* p) {
  const int32_t n = toInt(p[0]);
  if (n < 0 || n >= kSelectionBoxCount) throwMeshFault("box number %g outside 0 to 14", static_cast<double>(p[0]));
  selectionBoxes[n] = {p[1], p[2], p[3], p[4], p[5], p[6]};
  // Defining a box also makes it active, so following operations are restricted without a
  // selectBox.
  activeBox = n;
}

void selectBox(const float* p) {
  const int32_t n = toInt(p[0]);
  // Unlike defineBox, this accepts -1, which lifts the restriction.
  if (n < -1 || n >= kSelectionBoxCount)
    throwMeshFault("box number %g outside -1 to 14", static_cast<double>(p[0]));
  activeBox = n;
}

void loadInputMesh(const float* p) {
  MeshBuffer& m = workMeshArg(p[0]);
  const MeshBuffer& in = inputMeshes[meshNumberArg(p[1])];
  for (int32_t i = 0; i < in.vertexCount; ++i) appendVertex(m, in.x[i], in.y[i], in.z[i]);
  for (int32_t f = 0; f < in.faceCount; ++f)
    appendFace(m, in.a[f], in.b[f], in.c[f], in.u[3 * f], 1 - in.v[3 * f], in.u[3 * f + 1], 1 - in.v[3 * f + 1],
               in.u[3 * f + 2], 1 - in.v[3 * f + 2]);
}

void projectUV(const float* p) {
  MeshBuffer& m = workMeshArg(p[0]);
  const int32_t mode = toInt(p[1]);
  // Any other mode leaves the existing coordinates as they were, and the default case below
  // therefore means mode 3.
  if (mode < 0 || mode > 3) return;
  for (int32_t f = 0; f < m.faceCount; ++f) {
    const int32_t corners[3] = {m.a[f], m.b[f], m.c[f]};
    for (int k = 0; k < 3; ++k) {
      const int32_t i = corners[k];
      const float x = m.x[i], y = m.y[i], z = m.z[i];
      float& u = m.u[3 * f + k];
      float& v = m.v[3 * f + k];
      switch (mode) {
        case 0: {
          // The angle is in degrees and grows with z: at z = 9 it is 90, so u becomes x * y / 2
          // and v nearly 0.
          const double angle = 10.0 * z;
          u = static_cast<float>(0.5 * x * y * sinDeg(angle));
          v = static_cast<float>(0.5 * x * y * cosDeg(angle));
          break;
        }
        case 1: u = x; v = y; break;
        case 2: u = x; v = z; break;
        default: u = z; v = y; break;
      }
    }
  }
}

void scaleUV(const float* p) {
  MeshBuffer& m = workMeshArg(p[0]);
  // Coordinates are stored per face corner, three to a face, so the loop runs over corners and not
  // vertices.
  for (int32_t k = 0; k < 3 * m.faceCount; ++k) {
    m.u[k] *= p[1];
    m.v[k] *= p[2];
  }
}

void offsetUV(const float* p) {
  MeshBuffer& m = workMeshArg(p[0]);
  for (int32_t k = 0; k < 3 * m.faceCount; ++k) {
    m.u[k] += p[1];
    m.v[k] += p[2];
  }
}

void clearMesh(const float* p) {
  MeshBuffer& m = workMeshArg(p[0]);
  // Resetting the counts is enough to empty the mesh; the old array contents stay in place beyond
  // them.
  m.vertexCount = 0;
  m.faceCount = 0;
}

void copyMesh(const float* p) {
  const MeshBuffer& from = workMeshArg(p[0]);
  MeshBuffer& to = workMeshArg(p[1]);
  // Replaces the target entirely instead of appending to it. Copying a mesh onto itself is skipped
  // because memcpy does not allow overlapping memory.
  if (&from != &to) std::memcpy(&to, &from, sizeof(MeshBuffer));
}

}  // namespace meshop
