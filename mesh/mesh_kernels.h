// Near-linear kernels behind weld, subdivide, relax and smooth normals, for MeshBuffer and for any
// struct with the same fields and capacity constants. Each gives bit-identical results to the
// plain quadratic reading: the same first match in index order, the same face order in every sum,
// the same earliest-face rule. They follow the precision rule of mesh_ops.h: face normals, face
// centres, distances and the sums over faces are double, rounded once when a position or a
// normal is stored.
#pragma once
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "mesh/mesh_buffer.h"

namespace kernels {

// Face normal (A - B) x (B - C) of face f, not normalised, in double from the stored positions.
template <class Mesh>
void faceNormal(const Mesh& m, int32_t f, double& nx, double& ny, double& nz) {
  const int32_t a = m.a[f], b = m.b[f], c = m.c[f];
  const double abx = static_cast<double>(m.x[a]) - m.x[b], aby = static_cast<double>(m.y[a]) - m.y[b],
               abz = static_cast<double>(m.z[a]) - m.z[b];
  const double bcx = static_cast<double>(m.x[b]) - m.x[c], bcy = static_cast<double>(m.y[b]) - m.y[c],
               bcz = static_cast<double>(m.z[b]) - m.z[c];
  nx = aby * bcz - abz * bcy;
  ny = abz * bcx - abx * bcz;
  nz = abx * bcy - aby * bcx;
}

// The same normal rounded to float, as it is stored.
template <class Mesh>
void faceNormal(const Mesh& m, int32_t f, float& nx, float& ny, float& nz) {
  double x, y, z;
  faceNormal(m, f, x, y, z);
  nx = static_cast<float>(x);
  ny = static_cast<float>(y);
  nz = static_cast<float>(z);
}

// Centre of face f: the mean of its corner positions, in double.
template <class Mesh>
void faceCentre(const Mesh& m, int32_t f, double& x, double& y, double& z) {
  const int32_t a = m.a[f], b = m.b[f], c = m.c[f];
  x = (static_cast<double>(m.x[a]) + m.x[b] + m.x[c]) / 3.0;
  y = (static_cast<double>(m.y[a]) + m.y[b] + m.y[c]) / 3.0;
  z = (static_cast<double>(m.z[a]) + m.z[b] + m.z[c]) / 3.0;
}

// The same centre rounded to float.
template <class Mesh>
void faceCentre(const Mesh& m, int32_t f, float& x, float& y, float& z) {
  double cx, cy, cz;
  faceCentre(m, f, cx, cy, cz);
  x = static_cast<float>(cx);
  y = static_cast<float>(cy);
  z = static_cast<float>(cz);
}

namespace detail {

// Exact position key: bit patterns with -0 folded onto +0, so key equality is float equality.
// Positions holding a NaN equal nothing and never get a key.
struct PositionKey {
  uint32_t x, y, z;
  bool operator==(const PositionKey& o) const { return x == o.x && y == o.y && z == o.z; }
};
struct PositionKeyHash {
  size_t operator()(const PositionKey& k) const {
    uint64_t h = k.x * 0x9E3779B97F4A7C15ull;
    h ^= (h >> 29) + k.y * 0xBF58476D1CE4E5B9ull;
    h ^= (h >> 31) + k.z * 0x94D049BB133111EBull;
    return static_cast<size_t>(h ^ (h >> 32));
  }
};

inline uint32_t floatKey(float f) {
  if (f == 0.0f) return 0;
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

inline bool makeKey(float x, float y, float z, PositionKey& key) {
  if (std::isnan(x) || std::isnan(y) || std::isnan(z)) return false;
  key = {floatKey(x), floatKey(y), floatKey(z)};
  return true;
}

template <class Mesh>
int32_t* corners(Mesh& m, int k) { return k == 0 ? m.a : k == 1 ? m.b : m.c; }

// Exact weld. The plain reading lets every face f hand its (current) corner indices to every later
// corner at an equal position, the last matching corner of f winning. Equality is transitive here,
// so each corner ends on the last matching corner of the earliest face that holds its position.
template <class Mesh>
void weldExact(Mesh& m) {
  struct Owner {
    int32_t face, vertex;
  };
  std::unordered_map<PositionKey, Owner, PositionKeyHash> owners;
  owners.reserve(static_cast<size_t>(m.faceCount) * 2);
  for (int32_t f = 0; f < m.faceCount; ++f) {
    for (int k = 0; k < 3; ++k) {
      int32_t& corner = corners(m, k)[f];
      PositionKey key;
      if (!makeKey(m.x[corner], m.y[corner], m.z[corner], key)) continue;
      auto it = owners.find(key);
      if (it == owners.end()) {
        owners.emplace(key, Owner{f, corner});
      } else if (it->second.face == f) {
        it->second.vertex = corner;  // a later corner of the same face wins
      } else {
        corner = it->second.vertex;
      }
    }
  }
}

template <class Mesh>
bool finitePosition(const Mesh& m, int32_t i) {
  return std::isfinite(m.x[i]) && std::isfinite(m.y[i]) && std::isfinite(m.z[i]);
}

// Faces the literal reading may weld with an infinite tolerance: its work is the square of this.
constexpr int32_t kInfiniteToleranceFaceLimit = 2048;

template <class Mesh>
bool withinTolerance(const Mesh& m, int32_t i, int32_t j, float tolerance) {
  const double dx = static_cast<double>(m.x[i]) - m.x[j], dy = static_cast<double>(m.y[i]) - m.y[j],
               dz = static_cast<double>(m.z[i]) - m.z[j];
  return std::sqrt(dx * dx + dy * dy + dz * dz) <= tolerance;
}

// Literal reading, kept for the one case the grid cannot index: an infinite tolerance.
template <class Mesh>
void weldPlainTolerance(Mesh& m, float tolerance) {
  for (int32_t f = 0; f < m.faceCount; ++f) {
    const int32_t fc[3] = {m.a[f], m.b[f], m.c[f]};
    for (int32_t g = f + 1; g < m.faceCount; ++g)
      for (int q = 0; q < 3; ++q) {
        int32_t& corner = corners(m, q)[g];
        for (int p = 0; p < 3; ++p)
          if (withinTolerance(m, fc[p], corner, tolerance)) corner = fc[p];
      }
  }
}

// Weld with a positive tolerance. A corner's position changes as it is reassigned, so matches
// are not transitive; a uniform grid of the current corner positions finds, for each face f, the
// later corners near f's corners, and each runs the plain comparison against f's three corners.
// The corners are kept in groups, one per vertex index they currently hold: every corner of a
// group is compared alike, so face f works out the three comparisons once per group within reach
// and moves whole groups. Later faces' corners that sit on one position cost one comparison, not
// one each (a cluster of corners in reach made the per-corner walk quadratic). Groups merge
// when they come to hold the same vertex (union-find); a corner's value is its group's label.
// A corner at a non-finite position is never within a finite tolerance of anything (its
// distances are infinite or NaN), so its group stays out of the grid and never moves.
template <class Mesh>
void weldTolerance(Mesh& m, float tolerance) {
  if (!std::isfinite(tolerance)) {
    if (m.faceCount > kInfiniteToleranceFaceLimit)
      throwMeshFault("a weld with an infinite tolerance over more than %d faces", kInfiniteToleranceFaceLimit);
    weldPlainTolerance(m, tolerance);
    return;
  }
  // Cells of twice the reach, the reach being slightly more than the tolerance so that a rounded
  // distance at most the tolerance always lies within it: the points within reach of a position
  // lie in at most two cells per axis.
  const double reach = static_cast<double>(tolerance) * 1.0009765625 + 1e-30;
  const double cell = 2 * reach;
  auto cellOf = [&](double v) {
    double c = std::floor(v / cell);
    if (c > 1e15) c = 1e15;
    if (c < -1e15) c = -1e15;
    return static_cast<int64_t>(c);
  };
  struct CellKey {
    int64_t x, y, z;
    bool operator==(const CellKey& o) const { return x == o.x && y == o.y && z == o.z; }
  };
  struct CellHash {
    size_t operator()(const CellKey& k) const {
      uint64_t h = static_cast<uint64_t>(k.x) * 0x9E3779B97F4A7C15ull;
      h ^= (h >> 29) + static_cast<uint64_t>(k.y) * 0xBF58476D1CE4E5B9ull;
      h ^= (h >> 31) + static_cast<uint64_t>(k.z) * 0x94D049BB133111EBull;
      return static_cast<size_t>(h ^ (h >> 32));
    }
  };
  const size_t vertexCount = static_cast<size_t>(m.vertexCount);
  const int32_t cornerCount = 3 * m.faceCount;
  auto cornerRef = [&](int32_t id) -> int32_t& { return corners(m, id % 3)[id / 3]; };

  // Groups: node n has a parent (union-find), a label (the vertex its corners hold) and a count
  // of live corners (those of faces not yet processed). groupOfVertex maps a vertex to the one
  // live group that holds it, or -1.
  std::vector<int32_t> parent, label, live;
  std::vector<int32_t> groupOfVertex(vertexCount, -1);
  std::vector<int32_t> groupOfCorner(cornerCount);
  auto find = [&](int32_t n) {
    while (parent[n] != n) {
      parent[n] = parent[parent[n]];
      n = parent[n];
    }
    return n;
  };
  // The grid holds the vertices that have a live group, each in the cell of its position.
  std::unordered_map<CellKey, std::vector<int32_t>, CellHash> grid;
  std::vector<int32_t> slotInCell(vertexCount, -1);
  std::vector<CellKey> cellOfVertex(vertexCount);
  auto gridInsert = [&](int32_t v) {
    if (!finitePosition(m, v)) return;
    const CellKey key{cellOf(m.x[v]), cellOf(m.y[v]), cellOf(m.z[v])};
    std::vector<int32_t>& list = grid[key];
    cellOfVertex[v] = key;
    slotInCell[v] = static_cast<int32_t>(list.size());
    list.push_back(v);
  };
  auto gridRemove = [&](int32_t v) {
    if (slotInCell[v] < 0) return;
    std::vector<int32_t>& list = grid[cellOfVertex[v]];
    const int32_t slot = slotInCell[v];
    const int32_t last = list.back();
    list[slot] = last;
    slotInCell[last] = slot;
    list.pop_back();
    slotInCell[v] = -1;
  };
  for (int32_t id = 0; id < cornerCount; ++id) {
    const int32_t v = cornerRef(id);
    int32_t& g = groupOfVertex[v];
    if (g < 0) {
      g = static_cast<int32_t>(parent.size());
      parent.push_back(g);
      label.push_back(v);
      live.push_back(0);
      gridInsert(v);
    }
    groupOfCorner[id] = g;
    ++live[g];
  }

  std::vector<int32_t> seen(vertexCount, -1);
  struct Move {
    int32_t group, to;
  };
  std::vector<Move> moves;
  std::vector<int32_t> near;
  for (int32_t f = 0; f < m.faceCount; ++f) {
    // Face f's corners are final now: write them and take them out of their groups.
    int32_t fc[3];
    for (int k = 0; k < 3; ++k) {
      const int32_t g = find(groupOfCorner[3 * f + k]);
      fc[k] = label[g];
      cornerRef(3 * f + k) = fc[k];
      if (--live[g] == 0) {
        groupOfVertex[label[g]] = -1;
        gridRemove(label[g]);
      }
    }
    // The vertices of live groups within reach of f's corners.
    near.clear();
    for (int p = 0; p < 3; ++p) {
      const int32_t q = fc[p];
      if (!finitePosition(m, q)) continue;
      const int64_t x0 = cellOf(m.x[q] - reach), x1 = cellOf(m.x[q] + reach);
      const int64_t y0 = cellOf(m.y[q] - reach), y1 = cellOf(m.y[q] + reach);
      const int64_t z0 = cellOf(m.z[q] - reach), z1 = cellOf(m.z[q] + reach);
      for (int64_t cx = x0; cx <= x1; ++cx)
        for (int64_t cy = y0; cy <= y1; ++cy)
          for (int64_t cz = z0; cz <= z1; ++cz) {
            auto it = grid.find(CellKey{cx, cy, cz});
            if (it == grid.end()) continue;
            for (int32_t v : it->second)
              if (seen[v] != f) {
                seen[v] = f;
                near.push_back(v);
              }
          }
    }
    // Each group's new vertex from the state before this face moves any (the plain reading
    // updates every later corner from its own value and f's corners alone).
    moves.clear();
    for (int32_t v : near) {
      int32_t to = v;
      for (int p = 0; p < 3; ++p)
        if (withinTolerance(m, fc[p], to, tolerance)) to = fc[p];
      if (to != v) moves.push_back({groupOfVertex[v], to});
    }
    for (const Move& mv : moves) {
      groupOfVertex[label[mv.group]] = -1;
      gridRemove(label[mv.group]);
    }
    for (const Move& mv : moves) {
      int32_t& target = groupOfVertex[mv.to];
      if (target < 0) {
        target = mv.group;
        label[mv.group] = mv.to;
        gridInsert(mv.to);
      } else {
        parent[mv.group] = target;
        live[target] += live[mv.group];
      }
    }
  }
}

}  // namespace detail

template <class Mesh>
void weld(Mesh& m, float tolerance) {
  if (tolerance > 0)
    detail::weldTolerance(m, tolerance);
  else
    detail::weldExact(m);
}

template <class Mesh>
void subdivide(Mesh& m) {
  const int32_t faceCount = m.faceCount;
  std::unordered_map<detail::PositionKey, int32_t, detail::PositionKeyHash> midpoints;
  midpoints.reserve(static_cast<size_t>(faceCount) * 2);
  // The first vertex made by this pass at an equal position, else a new vertex.
  auto midpoint = [&](int32_t i, int32_t j) {
    const float x = static_cast<float>((static_cast<double>(m.x[i]) + m.x[j]) * 0.5);
    const float y = static_cast<float>((static_cast<double>(m.y[i]) + m.y[j]) * 0.5);
    const float z = static_cast<float>((static_cast<double>(m.z[i]) + m.z[j]) * 0.5);
    detail::PositionKey key;
    if (!detail::makeKey(x, y, z, key)) return appendVertex(m, x, y, z);
    auto it = midpoints.find(key);
    if (it != midpoints.end()) return it->second;
    const int32_t index = appendVertex(m, x, y, z);
    midpoints.emplace(key, index);
    return index;
  };
  for (int32_t f = 0; f < faceCount; ++f) {
    const int32_t a = m.a[f], b = m.b[f], c = m.c[f];
    const int32_t m0 = midpoint(a, b), m1 = midpoint(b, c), m2 = midpoint(a, c);
    const float u0 = m.u[3 * f], v0 = m.v[3 * f], u1 = m.u[3 * f + 1], v1 = m.v[3 * f + 1];
    const float u2 = m.u[3 * f + 2], v2 = m.v[3 * f + 2];
    auto mid = [](float p, float q) { return static_cast<float>((static_cast<double>(p) + q) * 0.5); };
    const float u01 = mid(u0, u1), v01 = mid(v0, v1);
    const float u12 = mid(u1, u2), v12 = mid(v1, v2);
    const float u20 = mid(u2, u0), v20 = mid(v2, v0);
    if (m.faceCount + 3 > Mesh::kFaceCapacity) throwMeshFault("more than %d faces in a mesh", Mesh::kFaceCapacity);
    m.a[f] = m0;
    m.b[f] = m1;
    m.c[f] = m2;
    m.u[3 * f] = u01;
    m.v[3 * f] = v01;
    m.u[3 * f + 1] = u12;
    m.v[3 * f + 1] = v12;
    m.u[3 * f + 2] = u20;
    m.v[3 * f + 2] = v20;
    appendFace(m, a, m0, m2, u0, v0, u01, v01, u20, v20);
    appendFace(m, m0, b, m1, u01, v01, u1, v1, u12, v12);
    appendFace(m, m2, m1, c, u20, v20, u12, v12, u2, v2);
  }
}

template <class Mesh>
void relax(Mesh& m, float percent) {
  const double t = percent / 100.0;
  const int32_t vertexCount = m.vertexCount, faceCount = m.faceCount;
  // Face centres from the positions before any vertex moves.
  std::vector<double> centre(3 * static_cast<size_t>(faceCount));
  for (int32_t f = 0; f < faceCount; ++f) faceCentre(m, f, centre[3 * f], centre[3 * f + 1], centre[3 * f + 2]);
  // Faces of each vertex in increasing face order, each face once.
  std::vector<int32_t> start(vertexCount + 1, 0);
  auto forDistinctCorners = [&](int32_t f, auto&& visit) {
    const int32_t a = m.a[f], b = m.b[f], c = m.c[f];
    visit(a);
    if (b != a) visit(b);
    if (c != a && c != b) visit(c);
  };
  for (int32_t f = 0; f < faceCount; ++f) forDistinctCorners(f, [&](int32_t i) { ++start[i + 1]; });
  for (int32_t i = 0; i < vertexCount; ++i) start[i + 1] += start[i];
  std::vector<int32_t> faces(start[vertexCount]);
  std::vector<int32_t> fill(start.begin(), start.end() - 1);
  for (int32_t f = 0; f < faceCount; ++f) forDistinctCorners(f, [&](int32_t i) { faces[fill[i]++] = f; });
  for (int32_t i = 0; i < vertexCount; ++i) {
    const int32_t n = start[i + 1] - start[i];
    if (n <= 1) continue;
    double sx = 0, sy = 0, sz = 0;
    for (int32_t k = start[i]; k < start[i + 1]; ++k) {
      const int32_t f = faces[k];
      sx += centre[3 * f];
      sy += centre[3 * f + 1];
      sz += centre[3 * f + 2];
    }
    const double nf = n;
    m.x[i] = static_cast<float>(t * (sx / nf) + (1 - t) * m.x[i]);
    m.y[i] = static_cast<float>(t * (sy / nf) + (1 - t) * m.y[i]);
    m.z[i] = static_cast<float>(t * (sz / nf) + (1 - t) * m.z[i]);
  }
}

// Smooth corner normals: each corner gets the mean normal of the faces that use its vertex index,
// summed in increasing face order, each face once.
template <class Mesh>
void smoothNormals(Mesh& m) {
  // Sum and count of each vertex side by side, one cache line a visit. The scratch is kept from
  // call to call (the build is single-threaded): the builder runs this twice per work mesh of
  // every model.
  struct Accumulator {
    double x, y, z;
    int32_t n;
  };
  static std::vector<Accumulator> acc;
  static std::vector<float> mean;
  const size_t vertexCount = static_cast<size_t>(m.vertexCount);
  acc.assign(vertexCount, Accumulator{0, 0, 0, 0});
  mean.resize(3 * vertexCount);
  for (int32_t f = 0; f < m.faceCount; ++f) {
    double nx, ny, nz;
    faceNormal(m, f, nx, ny, nz);
    const int32_t a = m.a[f], b = m.b[f], c = m.c[f];
    auto add = [&](int32_t i) {
      Accumulator& s = acc[i];
      s.x += nx;
      s.y += ny;
      s.z += nz;
      ++s.n;
    };
    add(a);
    if (b != a) add(b);
    if (c != a && c != b) add(c);
  }
  // S / n once per vertex, rounded as stored, at the first corner that needs it (n becomes -1).
  for (int32_t f = 0; f < m.faceCount; ++f) {
    const int32_t corners[3] = {m.a[f], m.b[f], m.c[f]};
    for (int k = 0; k < 3; ++k) {
      const int32_t i = corners[k];
      Accumulator& s = acc[i];
      float* out = &mean[3 * static_cast<size_t>(i)];
      if (s.n > 0) {
        const double n = s.n;
        out[0] = static_cast<float>(s.x / n);
        out[1] = static_cast<float>(s.y / n);
        out[2] = static_cast<float>(s.z / n);
        s.n = -1;
      }
      m.nx[3 * f + k] = out[0];
      m.ny[3 * f + k] = out[1];
      m.nz[3 * f + k] = out[2];
    }
  }
}

}  // namespace kernels
