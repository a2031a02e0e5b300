// Refinement, copies and extrusion: subdivide, relax, weld, jitter, deleteInBox, mirrorCopy,
// repeatCopies, extrudeFaces, sineWarp, scatterCopies.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "base/random_stream.h"
#include "mesh/mesh_ops.h"

namespace {
double sinDeg(double degrees) { return std::sin(degrees / meshop::kDegreesPerRadian); }
double cosDeg(double degrees) { return std::cos(degrees / meshop::kDegreesPerRadian); }

// Called before the first append, so a fault leaves the mesh as it was. The counts are 64-bit
// because callers pass products such as vertices times copies, which can exceed 32 bits.
void checkRoom(const MeshBuffer& m, int64_t vertices, int64_t faces) {
  if (m.vertexCount + vertices > kMeshVertexCapacity)
    throwMeshFault("more than %d vertices in a mesh", kMeshVertexCapacity);
  if (m.faceCount + faces > kMeshFaceCapacity) throwMeshFault("more than %d faces in a mesh", kMeshFaceCapacity);
}

void copyFace(MeshBuffer& m, int32_t to, int32_t from) {
  m.a[to] = m.a[from];
  m.b[to] = m.b[from];
  m.c[to] = m.c[from];
  // Texture coordinates belong to face corners, not vertices: face f owns entries 3f to 3f + 2, so
  // they must move together with its indices.
  for (int k = 0; k < 3; ++k) {
    m.u[3 * to + k] = m.u[3 * from + k];
    m.v[3 * to + k] = m.v[3 * from + k];
  }
}

// Rotation about x, then y, then z, by the three angles (each rotation takes and gives a float point).
void rotateXYZ(float& x, float& y, float& z, double ax, double ay, double az) {
  rotatePoint(x, y, z, 1, 0, 0, ax);
  rotatePoint(x, y, z, 0, 1, 0, ay);
  rotatePoint(x, y, z, 0, 0, 1, az);
}

// Takes one draw per axis, in x, y, z order, giving each its own shift of about half of amount
// either way. A remainder of 7500 with amount 2 adds (7500 - 5000) * 2 / 10000 = 0.5.
void jitterOffset(MeshBuffer& m, int32_t i, double amount) {
  for (float* axis : {&m.x[i], &m.y[i], &m.z[i]})
    *axis = static_cast<float>(*axis + (RandomStream::draw() % 10000 - 5000) * amount / 10000.0);
}

// A single draw serves all three axes, so the point slides along its line through the origin. A
// remainder of 5000 with amount 0.2 scales it by 1.1.
void jitterScale(MeshBuffer& m, int32_t i, double amount) {
  const double f = (RandomStream::draw() % 10000) / 10000.0;
  for (float* axis : {&m.x[i], &m.y[i], &m.z[i]}) *axis = static_cast<float>(*axis + amount * *axis * f);
}

// A point, a normal or a centre that is not stored: double.
struct Vec3 {
  double x, y, z;
};

// Same formula as faceNormal, but on points held in double. The length is twice the triangle's
// area, so larger faces are pushed further. (0,0,0), (1,0,0), (0,1,0) gives (0,0,1).
Vec3 normalOf(Vec3 a, Vec3 b, Vec3 c) {
  const double abx = a.x - b.x, aby = a.y - b.y, abz = a.z - b.z;
  const double bcx = b.x - c.x, bcy = b.y - c.y, bcz = b.z - c.z;
  return {aby * bcz - abz * bcy, abz * bcx - abx * bcz, abx * bcy - aby * bcx};
}

struct ExtrudeParams {
  int32_t seed;
  int32_t twist;
  // Degrees about x, y and z. Growth below is raised to the step number, and push multiplies an
  // unnormalised face normal.
  float angle[3];
  float growth[3];
  float push;
};

// Twist angles of step k for one new vertex of face `face` (twist kind 3 reseeds per vertex).
void twistAngles(const ExtrudeParams& e, int32_t face, int32_t k, double out[3]) {
  // The angles stay constant here because extrudeFace starts each ring from the previous one for
  // twist 2, so the turns add up by themselves.
  if (e.twist == 2) {
    for (int j = 0; j < 3; ++j) out[j] = e.angle[j];
    return;
  }
  // These rings are all measured from the original face, so the angle itself has to grow with k.
  if (e.twist != 3) {
    for (int j = 0; j < 3; ++j) out[j] = static_cast<double>(k) * e.angle[j];
    return;
  }
  // Reseeding with the same value for every vertex gives the three corners of a ring identical
  // angles, so the ring turns as a whole. The shared stream is left here too, so the caller's next
  // draws continue from this seed.
  RandomStream::seed(static_cast<uint32_t>(e.seed + face));
  const int a1 = RandomStream::draw() % 360;
  const double m = (RandomStream::draw() % 170 + 10) / 100.0;
  double t[3];
  // The products and the division by 100 are integer. A remainder of 25 at step 2 gives (25 + 20)
  // * 360 / 100 = 162, plus a1; each further step advances the phase by 36 degrees.
  for (double& tj : t) tj = ((RandomStream::draw() % 100) + 10 * k) * 360 / 100 + a1;
  out[0] = e.angle[0] * m * sinDeg(t[0]);
  out[1] = -static_cast<double>(e.angle[1]) * m * sinDeg(t[1]);
  out[2] = e.angle[2] * m * cosDeg(t[2]);
}

// Builds length - 1 rings of three vertices, joins each to the one before with six wall faces,
// then moves the original face onto the last ring. A length of 1 leaves the face unchanged.
void extrudeFace(MeshBuffer& m, int32_t face, int32_t length, const ExtrudeParams& e, Vec3 centre) {
  checkRoom(m, 3 * static_cast<int64_t>(length - 1), 6 * static_cast<int64_t>(length - 1));
  Vec3 p[3] = {{m.x[m.a[face]], m.y[m.a[face]], m.z[m.a[face]]},
               {m.x[m.b[face]], m.y[m.b[face]], m.z[m.b[face]]},
               {m.x[m.c[face]], m.y[m.c[face]], m.z[m.c[face]]}};
  float tu[3], tv[3];
  for (int j = 0; j < 3; ++j) {
    tu[j] = m.u[3 * face + j];
    tv[j] = m.v[3 * face + j];
  }
  Vec3 n = normalOf(p[0], p[1], p[2]);
  // Twist 0 rotates about the mesh origin, the other kinds about the centre o, which is subtracted
  // before the rotation and added back afterwards.
  Vec3 o = e.twist == 0 ? Vec3{0, 0, 0} : centre;
  int32_t prev[3] = {m.a[face], m.b[face], m.c[face]};
  int32_t next[3] = {prev[0], prev[1], prev[2]};
  for (int32_t k = 1; k < length; ++k) {
    const double kPush = static_cast<double>(k) * e.push;
    // Growth multiplies the position before o is subtracted, so it scales about the mesh origin,
    // not about the face centre.
    const double g[3] = {std::pow(static_cast<double>(e.growth[0]), k), std::pow(static_cast<double>(e.growth[1]), k),
                         std::pow(static_cast<double>(e.growth[2]), k)};
    Vec3 made[3];
    for (int j = 0; j < 3; ++j) {
      double angles[3];
      twistAngles(e, face, k, angles);
      // Grown and pushed, moved to the twist centre: the float point the rotations take.
      float x = static_cast<float>(p[j].x * g[0] + kPush * n.x - o.x);
      float y = static_cast<float>(p[j].y * g[1] + kPush * n.y - o.y);
      float z = static_cast<float>(p[j].z * g[2] + kPush * n.z - o.z);
      rotateXYZ(x, y, z, angles[0], angles[1], angles[2]);
      next[j] = appendVertex(m, static_cast<float>(x + o.x), static_cast<float>(y + o.y), static_cast<float>(z + o.z));
      // Read back from the mesh so that the next centre and normal come from the stored float
      // positions.
      made[j] = {m.x[next[j]], m.y[next[j]], m.z[next[j]]};
    }
    // For twists 2 and 3 the finished ring becomes the base of the next, so centre and normal must
    // follow it. The next step multiplies the divided normal by k + 1: the second ring is pushed
    // by 2 times push times the normal, the third by 1.5 times.
    if (e.twist > 1) {
      for (int j = 0; j < 3; ++j) p[j] = made[j];
      o = {(p[0].x + p[1].x + p[2].x) / 3.0, (p[0].y + p[1].y + p[2].y) / 3.0, (p[0].z + p[1].z + p[2].z) / 3.0};
      n = normalOf(p[0], p[1], p[2]);
      const double kd = k;
      n = {n.x / kd, n.y / kd, n.z / kd};
    }
    const int32_t PA = prev[0], PB = prev[1], PC = prev[2], NA = next[0], NB = next[1], NC = next[2];
    // Two triangles per edge, AB, BC, then CA, wound to face outward when the push follows the
    // normal. Both rings use the corner's own texture coordinates, so the texture does not advance
    // along the walls.
    appendFace(m, PB, NB, NA, tu[1], tv[1], tu[1], tv[1], tu[0], tv[0]);
    appendFace(m, PA, PB, NA, tu[0], tv[0], tu[1], tv[1], tu[0], tv[0]);
    appendFace(m, NC, NB, PB, tu[2], tv[2], tu[1], tv[1], tu[1], tv[1]);
    appendFace(m, PC, NC, PB, tu[2], tv[2], tu[2], tv[2], tu[1], tv[1]);
    appendFace(m, NA, NC, PC, tu[0], tv[0], tu[2], tv[2], tu[2], tv[2]);
    appendFace(m, NA, PC, PA, tu[0], tv[0], tu[2], tv[2], tu[0], tv[0]);
    for (int j = 0; j < 3; ++j) prev[j] = next[j];
  }
  // The original slot becomes the cap and keeps its texture coordinates, so no face remains inside
  // the extrusion.
  m.a[face] = next[0];
  m.b[face] = next[1];
  m.c[face] = next[2];
}
}  // namespace

namespace meshop {

void subdivide(const float* p) { subdivideMesh(workMeshArg(p[0])); }

void relax(const float* p) { relaxMesh(workMeshArg(p[0]), p[1]); }

void weld(const float* p) { weldMesh(workMeshArg(p[0]), p[1]); }

void jitter(const float* p) {
  MeshBuffer& m = workMeshArg(p[0]);
  const int32_t mode = toInt(p[1]);
  const double amount = p[2];
  RandomStream::seed(static_cast<uint32_t>(toInt(p[3])));
  // Vertices outside the box take no draw, so changing the selection also changes the offsets of
  // the vertices after them.
  for (int32_t i = 0; i < m.vertexCount; ++i) {
    if (!insideActiveBox(m.x[i], m.y[i], m.z[i])) continue;
    switch (mode) {
      case 0: jitterOffset(m, i, amount); break;
      case 1: jitterScale(m, i, amount); break;
      // The deciding draw is taken even when the vertex stays put; remainders 0 to 4 of 10 move
      // it.
      case 2: if (RandomStream::draw() % 10 <= 4) jitterOffset(m, i, amount); break;
      case 3: if (RandomStream::draw() % 10 <= 4) jitterScale(m, i, amount); break;
      default: break;
    }
  }
}

void deleteInBox(const float* p) {
  MeshBuffer& m = workMeshArg(p[0]);
  // insideActiveBox accepts every point when no box is active, so without this return the whole
  // mesh would be deleted.
  if (activeBox < 0) return;
  const int32_t count = m.faceCount;
  if (count == 0) return;
  auto inside = [&](int32_t i) { return insideActiveBox(m.x[i], m.y[i], m.z[i]); };
  int32_t kept = 0;
  for (int32_t f = 0; f < count; ++f) {
    // One corner inside is enough to remove the face. Its vertices stay in the mesh.
    if (inside(m.a[f]) || inside(m.b[f]) || inside(m.c[f])) continue;
    if (kept != f) copyFace(m, kept, f);
    ++kept;
  }
  // Removing by shifting later faces down leaves the last face's entries in every freed slot.
  // The compaction never writes slot `last` once a face has gone, so it still holds that face.
  const int32_t last = count - 1;
  // With five faces and faces 1 and 3 removed, faces 2 and 4 move to slots 1 and 2, kept is 3, and
  // slots 3 and 4 receive face 4.
  if (kept < count) {
    const int32_t la = m.a[last], lb = m.b[last], lc = m.c[last];
    float lu[3], lv[3];
    for (int k = 0; k < 3; ++k) {
      lu[k] = m.u[3 * last + k];
      lv[k] = m.v[3 * last + k];
    }
    for (int32_t f = kept; f < count; ++f) {
      m.a[f] = la;
      m.b[f] = lb;
      m.c[f] = lc;
      for (int k = 0; k < 3; ++k) {
        m.u[3 * f + k] = lu[k];
        m.v[3 * f + k] = lv[k];
      }
    }
  }
  m.faceCount = kept;
}

void mirrorCopy(const float* p) {
  MeshBuffer& m = workMeshArg(p[0]);
  const int32_t axis = toInt(p[1]);
  const float ox = p[2], oy = p[3], oz = p[4];
  // Taken before appending, which raises the counts; V is also the index of the first copied
  // vertex.
  const int32_t V = m.vertexCount, F = m.faceCount;
  checkRoom(m, V, F);
  for (int32_t k = 0; k < V; ++k) {
    const float x = m.x[k], y = m.y[k], z = m.z[k];
    switch (axis) {
      // Reflects about the plane x = ox / 2: with ox = 10, x = 3 becomes 7. The other two axes are
      // only shifted.
      case 0: appendVertex(m, ox - x, y + oy, z + oz); break;
      case 1: appendVertex(m, x + ox, oy - y, z + oz); break;
      case 2: appendVertex(m, x + ox, y + oy, oz - z); break;
      default: appendVertex(m, x + ox, y + oy, z + oz); break;
    }
  }
  // Mirroring reverses the winding, so corners are appended as C, B, A, with their texture
  // coordinates in the same order.
  for (int32_t k = 0; k < F; ++k)
    appendFace(m, V + m.c[k], V + m.b[k], V + m.a[k], m.u[3 * k + 2], m.v[3 * k + 2], m.u[3 * k + 1],
               m.v[3 * k + 1], m.u[3 * k], m.v[3 * k]);
}

void repeatCopies(const float* p) {
  MeshBuffer& m = workMeshArg(p[0]);
  const int32_t N = toInt(p[1]);
  if (N <= 0) return;
  const float t[3] = {p[2], p[3], p[4]}, s[3] = {p[5], p[6], p[7]}, r[3] = {p[8], p[9], p[10]};
  const int32_t mode = toInt(p[11]);
  const int32_t V = m.vertexCount, F = m.faceCount;
  // Copies of an empty mesh add nothing; any other count is bounded by the room it needs, so the
  // loop below never runs more often than the mesh has room for.
  if (V == 0 && F == 0) return;
  checkRoom(m, static_cast<int64_t>(V) * N, static_cast<int64_t>(F) * N);
  // Each copy is computed from the original vertices, using multiples and powers of k, so rounding
  // does not build up from copy to copy.
  for (int32_t k = 1; k <= N; ++k) {
    const double kd = k;
    double g[3];
    for (int j = 0; j < 3; ++j) g[j] = std::pow(static_cast<double>(s[j]), k);
    for (int32_t i = 0; i < V; ++i) {
      // The copy is a float point between the steps: rotatePoint takes and gives one.
      float x = m.x[i], y = m.y[i], z = m.z[i];
      // Mode 1 scales and moves before rotating, so the copies swing around the origin; mode 0
      // does so afterwards. Other modes only rotate.
      if (mode == 1) {
        x = static_cast<float>(kd * t[0] + x * g[0]);
        y = static_cast<float>(kd * t[1] + y * g[1]);
        z = static_cast<float>(kd * t[2] + z * g[2]);
      }
      rotateXYZ(x, y, z, kd * r[0], kd * r[1], kd * r[2]);
      // Without rotation, x = 4, scale 0.5 and shift 2 give 4, 5 and 6.5 for copies 1 to 3.
      if (mode == 0) {
        x = static_cast<float>(x * g[0] + kd * t[0]);
        y = static_cast<float>(y * g[1] + kd * t[1]);
        z = static_cast<float>(z * g[2] + kd * t[2]);
      }
      appendVertex(m, x, y, z);
    }
    // Copy k starts at vertex k * V, because every copy appends exactly V vertices after the
    // original's V.
    for (int32_t j = 0; j < F; ++j)
      appendFace(m, m.a[j] + k * V, m.b[j] + k * V, m.c[j] + k * V, m.u[3 * j], m.v[3 * j], m.u[3 * j + 1],
                 m.v[3 * j + 1], m.u[3 * j + 2], m.v[3 * j + 2]);
  }
}

void extrudeFaces(const float* p) {
  MeshBuffer& m = workMeshArg(p[0]);
  const int32_t mode = toInt(p[1]);
  const int32_t steps = toInt(p[3]);
  if (steps < 1) return;  // no ring to build
  // Bounds steps before n and M are computed from it.
  if (steps > kMeshVertexCapacity) throwMeshFault("extrusion of %d steps is larger than a mesh", steps);
  ExtrudeParams e{toInt(p[2]), toInt(p[4]), {p[5], p[6], p[7]}, {p[8], p[9], p[10]}, p[11]};
  const int32_t n = steps + 1;
  const int32_t M = 500 * n;
  // Gives roughly the upper half of the lengths, never more than n. With 10 steps, n is 11 and the
  // sum runs from 6.5 to 11.999, so the length is 6 to 11.
  auto randomLength = [&] { return static_cast<int32_t>((RandomStream::draw() % M) / 1000.0 + 1 + n / 2.0); };
  RandomStream::seed(static_cast<uint32_t>(e.seed));
  // Fixed before the loop, so the wall faces appended by extrudeFace are not extruded in turn.
  const int32_t F = m.faceCount;
  for (int32_t i = 0; i < F; ++i) {
    Vec3 q;
    faceCentre(m, i, q.x, q.y, q.z);
    if (mode == 1) extrudeFace(m, i, n, e, q);
    // Drawn for every face in every mode, so it advances the stream even where r is not used. In
    // mode 0, remainders 11 to 19 of 20 extrude the face.
    const int r = RandomStream::draw() % 20;
    if (mode == 0 && r > 10) {
      extrudeFace(m, i, randomLength(), e, q);
      continue;
    }
    // Modes 0 and 1 ignore the selection box; modes 2 and 3 test the face centre against it.
    if (mode < 2) continue;
    if (activeBox >= 0 && !insideActiveBox(q.x, q.y, q.z)) continue;
    if (mode == 3) {
      extrudeFace(m, i, n, e, q);
    } else if (mode == 2) {
      if (RandomStream::draw() % 20 > 10) extrudeFace(m, i, randomLength(), e, q);
    }
  }
}

void sineWarp(const float* p) {
  MeshBuffer& m = workMeshArg(p[0]);
  const float phase = p[7];
  for (int32_t i = 0; i < m.vertexCount; ++i) {
    if (!insideActiveBox(m.x[i], m.y[i], m.z[i])) continue;
    float& x = m.x[i];
    float& y = m.y[i];
    float& z = m.z[i];
    auto angle = [phase](float coordinate, float frequency) {
      // The result is in degrees: coordinate 0.5 at frequency 2 gives 100 plus phase. One full
      // wave spans 3.6 / frequency units.
      return static_cast<double>(coordinate) * frequency * 100.0 + phase;
    };
    // The updates are in place and the order matters: y is computed from the new x, and z from the
    // new x and y. Each shift is at most half its amplitude parameter.
    x = static_cast<float>(x + 0.5 * p[1] * sinDeg(angle(y, p[4])) * cosDeg(angle(z, p[4])));
    y = static_cast<float>(y + 0.5 * p[2] * sinDeg(angle(z, p[5])) * cosDeg(angle(x, p[5])));
    z = static_cast<float>(z + 0.5 * p[3] * sinDeg(angle(x, p[6])) * cosDeg(angle(y, p[6])));
  }
}

void scatterCopies(const float* p) {
  const int32_t si = meshNumberArg(p[0]), pi = meshNumberArg(p[1]), ti = meshNumberArg(p[2]);
  // Appending to a source would change the counts and vertices being read during the loops. The
  // two sources may be the same mesh.
  if (ti == si || ti == pi) throwMeshFault("scatter target mesh %d is also a source", ti);
  MeshBuffer& S = workMeshes[si];
  MeshBuffer& P = workMeshes[pi];
  MeshBuffer& T = workMeshes[ti];
  // One copy for each vertex of P except the last, matching the loop below; an empty P gives 0,
  // not -1.
  const int64_t copies = P.vertexCount > 1 ? P.vertexCount - 1 : 0;
  checkRoom(T, copies * 3 * S.faceCount, copies * S.faceCount);
  for (int32_t v = 0; v + 1 < P.vertexCount; ++v) {
    const float px = P.x[v], py = P.y[v], pz = P.z[v];
    for (int32_t f = 0; f < S.faceCount; ++f) {
      // Every face gets three vertices of its own, hence the factor 3 in the room check; the
      // optional weld at the end lets faces share them again.
      const int32_t a = appendVertex(T, S.x[S.a[f]] + px, S.y[S.a[f]] + py, S.z[S.a[f]] + pz);
      const int32_t b = appendVertex(T, S.x[S.b[f]] + px, S.y[S.b[f]] + py, S.z[S.b[f]] + pz);
      const int32_t c = appendVertex(T, S.x[S.c[f]] + px, S.y[S.c[f]] + py, S.z[S.c[f]] + pz);
      appendFace(T, a, b, c, S.u[3 * f], S.v[3 * f], S.u[3 * f + 1], S.v[3 * f + 1], S.u[3 * f + 2],
                 S.v[3 * f + 2]);
    }
  }
  // Emptied only after copying, since the loops read both meshes. Setting the counts to zero is
  // enough, as operations append after what the counts cover.
  if (toInt(p[3]) == 1) {
    S.vertexCount = S.faceCount = 0;
    P.vertexCount = P.faceCount = 0;
  }
  if (toInt(p[4]) == 1) weldMesh(T, 0);
}

}  // namespace meshop
