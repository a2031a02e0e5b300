// The plain quadratic readings of weld, subdivide, relax and smooth normals, kept as oracles for
// the fast kernels (tests and benchmarks), and generators of test meshes. Templates over
// MeshBuffer and larger meshes of the same fields.
//
// generateSoup fills a mesh with about faceCount triangles over a height field, every triangle on
// its own three vertices: corners of neighbouring triangles lie at bit-equal positions, except
// that some are moved by one bit, some zeros are negative, every fifth triangle's last corner is a
// second vertex at its first corner's position, and with jitter > 0 every corner is moved by up
// to jitter (grid spacing 1). generateCloud scatters corners uniformly in a cube: dense clusters
// for tolerance welds, where a corner may be handed on several times. Both deterministic.
#pragma once
#include <cmath>
#include <random>
#include <vector>

#include "mesh/mesh_buffer.h"

namespace plain {
namespace detail {
template <class Mesh>
int32_t& corner(Mesh& m, int32_t f, int k) { return k == 0 ? m.a[f] : k == 1 ? m.b[f] : m.c[f]; }

template <class Mesh>
bool same(const Mesh& m, int32_t i, int32_t j, float tolerance) {
  if (tolerance > 0) {
    const double dx = static_cast<double>(m.x[i]) - m.x[j], dy = static_cast<double>(m.y[i]) - m.y[j],
                 dz = static_cast<double>(m.z[i]) - m.z[j];
    return std::sqrt(dx * dx + dy * dy + dz * dz) <= tolerance;
  }
  return m.x[i] == m.x[j] && m.y[i] == m.y[j] && m.z[i] == m.z[j];
}

template <class Mesh>
bool uses(const Mesh& m, int32_t f, int32_t i) { return m.a[f] == i || m.b[f] == i || m.c[f] == i; }
}  // namespace detail

template <class Mesh>
void weld(Mesh& m, float tolerance) {
  for (int32_t f = 0; f < m.faceCount; ++f) {
    const int32_t fc[3] = {m.a[f], m.b[f], m.c[f]};
    for (int32_t g = f + 1; g < m.faceCount; ++g)
      for (int q = 0; q < 3; ++q)
        for (int p = 0; p < 3; ++p)
          if (detail::same(m, fc[p], detail::corner(m, g, q), tolerance)) detail::corner(m, g, q) = fc[p];
  }
}

// Midpoint of two stored floats: the sum in double, halved, rounded when stored.
inline float midpoint(float p, float q) { return static_cast<float>((static_cast<double>(p) + q) * 0.5); }

template <class Mesh>
void subdivide(Mesh& m) {
  const int32_t v0 = m.vertexCount, f0 = m.faceCount;
  auto find = [&](float x, float y, float z) {
    for (int32_t i = v0; i < m.vertexCount; ++i)
      if (m.x[i] == x && m.y[i] == y && m.z[i] == z) return i;
    return appendVertex(m, x, y, z);
  };
  for (int32_t f = 0; f < f0; ++f) {
    const int32_t a = m.a[f], b = m.b[f], c = m.c[f];
    const int32_t m0 = find(midpoint(m.x[a], m.x[b]), midpoint(m.y[a], m.y[b]), midpoint(m.z[a], m.z[b]));
    const int32_t m1 = find(midpoint(m.x[b], m.x[c]), midpoint(m.y[b], m.y[c]), midpoint(m.z[b], m.z[c]));
    const int32_t m2 = find(midpoint(m.x[a], m.x[c]), midpoint(m.y[a], m.y[c]), midpoint(m.z[a], m.z[c]));
    float u[3], v[3];
    for (int k = 0; k < 3; ++k) {
      u[k] = m.u[3 * f + k];
      v[k] = m.v[3 * f + k];
    }
    const float u01 = midpoint(u[0], u[1]), v01 = midpoint(v[0], v[1]), u12 = midpoint(u[1], u[2]),
                v12 = midpoint(v[1], v[2]), u20 = midpoint(u[2], u[0]), v20 = midpoint(v[2], v[0]);
    m.a[f] = m0;
    m.b[f] = m1;
    m.c[f] = m2;
    m.u[3 * f] = u01, m.v[3 * f] = v01, m.u[3 * f + 1] = u12, m.v[3 * f + 1] = v12;
    m.u[3 * f + 2] = u20, m.v[3 * f + 2] = v20;
    appendFace(m, a, m0, m2, u[0], v[0], u01, v01, u20, v20);
    appendFace(m, m0, b, m1, u01, v01, u[1], v[1], u12, v12);
    appendFace(m, m2, m1, c, u20, v20, u12, v12, u[2], v[2]);
  }
}

// Relax: face centres from the snapshot and their sums in double, the new position rounded once.
template <class Mesh>
void relax(Mesh& m, float percent) {
  const double t = percent / 100.0;
  const std::vector<float> x(m.x, m.x + m.vertexCount), y(m.y, m.y + m.vertexCount), z(m.z, m.z + m.vertexCount);
  for (int32_t i = 0; i < m.vertexCount; ++i) {
    double sx = 0, sy = 0, sz = 0;
    int n = 0;
    for (int32_t f = 0; f < m.faceCount; ++f) {
      if (!detail::uses(m, f, i)) continue;
      const int32_t a = m.a[f], b = m.b[f], c = m.c[f];
      sx += (static_cast<double>(x[a]) + x[b] + x[c]) / 3.0;
      sy += (static_cast<double>(y[a]) + y[b] + y[c]) / 3.0;
      sz += (static_cast<double>(z[a]) + z[b] + z[c]) / 3.0;
      ++n;
    }
    if (n > 1) {
      m.x[i] = static_cast<float>(t * (sx / n) + (1 - t) * x[i]);
      m.y[i] = static_cast<float>(t * (sy / n) + (1 - t) * y[i]);
      m.z[i] = static_cast<float>(t * (sz / n) + (1 - t) * z[i]);
    }
  }
}

// Smooth normals: each face normal and the sum over a vertex's faces in double, S / n rounded
// once at every corner of the vertex.
template <class Mesh>
void smoothNormals(Mesh& m) {
  for (int32_t i = 0; i < m.vertexCount; ++i) {
    double sx = 0, sy = 0, sz = 0;
    int n = 0;
    for (int32_t f = 0; f < m.faceCount; ++f) {
      if (!detail::uses(m, f, i)) continue;
      const int32_t a = m.a[f], b = m.b[f], c = m.c[f];
      const double ax = m.x[a], ay = m.y[a], az = m.z[a], bx = m.x[b], by = m.y[b], bz = m.z[b];
      const double cx = m.x[c], cy = m.y[c], cz = m.z[c];
      sx += (ay - by) * (bz - cz) - (az - bz) * (by - cy);
      sy += (az - bz) * (bx - cx) - (ax - bx) * (bz - cz);
      sz += (ax - bx) * (by - cy) - (ay - by) * (bx - cx);
      ++n;
    }
    if (n == 0) continue;
    for (int32_t f = 0; f < m.faceCount; ++f)
      for (int k = 0; k < 3; ++k)
        if (detail::corner(m, f, k) == i) {
          m.nx[3 * f + k] = static_cast<float>(sx / n);
          m.ny[3 * f + k] = static_cast<float>(sy / n);
          m.nz[3 * f + k] = static_cast<float>(sz / n);
        }
  }
}

template <class Mesh>
void generateSoup(Mesh& m, int32_t faceCount, float jitter, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> pick(0, 15);
  std::uniform_real_distribution<float> shake(-jitter, jitter);
  const int side = static_cast<int>(std::ceil(std::sqrt(faceCount / 2.0)));
  m.vertexCount = 0;
  m.faceCount = 0;
  auto corner = [&](int i, int j) {
    float x = static_cast<float>(i - side / 2), y = static_cast<float>(j - side / 2);
    float z = static_cast<float>(std::sin(0.3 * i) * std::cos(0.2 * j));
    const int r = pick(rng);
    if (r == 0) x = std::nextafter(x, 1e9f);
    if (r == 1) z = std::nextafter(z, -1e9f);
    if (r == 2 && x == 0) x = -0.0f;
    if (r == 3) y = -y;  // folds a few corners onto the mirrored row
    if (jitter > 0) {
      x += shake(rng);
      y += shake(rng);
      z += shake(rng);
    }
    return appendVertex(m, x, y, z);
  };
  for (int j = 0; j < side && m.faceCount < faceCount; ++j)
    for (int i = 0; i < side && m.faceCount < faceCount; ++i) {
      const int32_t a = corner(i, j), b = corner(i + 1, j);
      const int32_t c = m.faceCount % 5 == 4 ? appendVertex(m, m.x[a], m.y[a], m.z[a]) : corner(i + 1, j + 1);
      appendFace(m, a, b, c, 0.1f * i, 0.1f * j, 0.1f * (i + 1), 0.1f * j, 0.1f * (i + 1), 0.1f * (j + 1));
      if (m.faceCount == faceCount) break;
      const int32_t d = corner(i, j), e = corner(i + 1, j + 1), f = corner(i, j + 1);
      appendFace(m, d, e, f, 0.1f * i, 0.1f * j, 0.1f * (i + 1), 0.1f * (j + 1), 0.1f * i, 0.1f * (j + 1));
    }
}

template <class Mesh>
void generateCloud(Mesh& m, int32_t faceCount, float side, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> at(0, side);
  m.vertexCount = 0;
  m.faceCount = 0;
  for (int32_t f = 0; f < faceCount; ++f) {
    int32_t k[3];
    for (int32_t& i : k) {
      const float x = at(rng), y = at(rng), z = at(rng);
      i = appendVertex(m, x, y, z);
    }
    appendFace(m, k[0], k[1], k[2], 0, 0, 1, 0, 0, 1);
  }
}
}  // namespace plain
