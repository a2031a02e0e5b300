/*
 * Turns a GridWarp into a square of textured cells and sends it to OpenGL. The array path computes
 * the distinct corners into a shared buffer, indexes them four per cell and draws them in one
 * call; the immediate path asks gridCorner for each corner as it goes. Both finish in cornerFrom,
 * but the amplitude formulas stand in both amplitudesAt and buildVertices and must change
 * together. The buffers and tables are static and unlocked, so grids must be built one at a time.
 */
#include "clips/warped_grid.h"

#include <cmath>

#include "base/gl.h"

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr int32_t kSide = kMaxGridCells + 1;  // corners a side

double radians(float degrees) { return degrees / kDegreesPerRadian; }

// Ripple amplitudes of corner (a, b) for the s and t waves.
struct Amplitudes {
  double s, t;
};

Amplitudes amplitudesAt(const GridWarp& w, float a, float b) {
  const double A = w.amplitude;
  switch (w.mode) {
    case 0:
      return {0.7 * A * std::cos(radians(4.0f * (a + b))) * std::cos(radians(6.0f * b)),
              0.7 * A * std::sin(radians(4.0f * a)) * std::sin(radians(6.0f * b))};
    case 1:
      return {A * std::cos(radians(4.0f * (a + b))), A * std::sin(radians(4.0f * a * b))};
    case 2:
      return {0.7 * std::cos(radians(4.0f * (a + b))), 0.7 * std::sin(radians(4.0f * b))};
    default:
      return {0.0, 0.0};
  }
}

// Sines of the amplitude formulas that depend only on a column, a row or a diagonal a + b;
// the same for every grid, made on first use.
struct FixedSines {
  bool ready = false;
  // The diagonal a + b runs from 0 to 512, hence 513 entries.
  double cos4[2 * kMaxGridCells + 1];  // cos(4 k degrees), k = a + b
  double sin4[kSide];                  // sin(4 k degrees), k = a or b
  double cos6[kSide];                  // cos(6 b degrees)
  double sin6[kSide];                  // sin(6 b degrees)
};
FixedSines fixedSines;

const FixedSines& sines() {
  if (!fixedSines.ready) {
    for (int32_t k = 0; k <= 2 * kMaxGridCells; ++k) {
      // Converting to float before multiplying repeats the arithmetic of amplitudesAt, which keeps
      // the two paths' floats identical.
      fixedSines.cos4[k] = std::cos(radians(4.0f * static_cast<float>(k)));
    }
    for (int32_t k = 0; k < kSide; ++k) {
      const float f = static_cast<float>(k);
      fixedSines.sin4[k] = std::sin(radians(4.0f * f));
      fixedSines.cos6[k] = std::cos(radians(6.0f * f));
      fixedSines.sin6[k] = std::sin(radians(6.0f * f));
    }
    fixedSines.ready = true;
  }
  return fixedSines;
}

// The travelling waves: one sine per column for s, one per row for t.
double columnWave[kSide];
double rowWave[kSide];

// Distinct corners of the current grid, corner (a, b) at a * (cells + 1) + b, and the cell
// index list in draw order (remade only when the cell count changes).
GridCorner gridVertices[kSide * kSide];
GLuint cellIndices[4 * kMaxGridCells * kMaxGridCells];
// -1 equals no cell count, so the first grid builds its indices.
int32_t indexedCells = -1;

GridEmitter gridEmitter = GridEmitter::VertexArray;

// The ripple is added in double and rounded once. Without ripple, corner (1, 3) of a 4-cell grid
// gives s = 0.75, t = 0.75, x = -0.25 and z = 0.25.
GridCorner cornerFrom(float a, float b, float n, Amplitudes amp, double sWave, double tWave) {
  return {static_cast<float>(static_cast<double>(1.0f - a / n) + amp.s * sWave),
          static_cast<float>(static_cast<double>(b / n) + amp.t * tWave), a / n - 0.5f, 0.0f,
          b / n - 0.5f};
}

// Needs 1 to 256 cells: both callers turn away 0, which would divide by zero, and the upper limit,
// which the fixed arrays depend on, comes from gridWarpFor.
void buildVertices(const GridWarp& w) {
  const int32_t n = w.cells;
  const float nf = static_cast<float>(n);
  for (int32_t k = 0; k <= n; ++k) {
    const float f = static_cast<float>(k);
    // One full sine period spans the grid. With 32 cells and wavePhase 8, column 0 stands at 90
    // degrees and has wave 1.
    columnWave[k] = std::sin(radians(360.0f * (f + w.wavePhase) / nf));
    rowWave[k] = std::sin(radians(360.0f * (f + w.waveShift) / nf));
  }
  const FixedSines& fs = sines();
  const double A = w.amplitude;
  for (int32_t a = 0; a <= n; ++a) {
    const float af = static_cast<float>(a);
    // Columns are packed n + 1 apart, not kSide apart; buildIndices uses the same stride, so the
    // two must agree.
    GridCorner* column = gridVertices + a * (n + 1);
    for (int32_t b = 0; b <= n; ++b) {
      const float bf = static_cast<float>(b);
      Amplitudes amp{0.0, 0.0};
      switch (w.mode) {
        case 0:
          amp = {0.7 * A * fs.cos4[a + b] * fs.cos6[b], 0.7 * A * fs.sin4[a] * fs.sin6[b]};
          break;
        case 1:
          // The angle depends on the product a * b, which the row, column and diagonal tables do
          // not cover, so this sine is computed per corner.
          amp = {A * fs.cos4[a + b], A * std::sin(radians(4.0f * af * bf))};
          break;
        case 2:
          amp = {0.7 * fs.cos4[a + b], 0.7 * fs.sin4[b]};
          break;
        default:
          break;
      }
      column[b] = cornerFrom(af, bf, nf, amp, columnWave[a], rowWave[b]);
    }
  }
}

void buildIndices(int32_t n) {
  if (indexedCells == n) return;
  GLuint* out = cellIndices;
  // With n = 2, cell (0, 0) becomes the indices 1, 4, 3, 0. The list depends on n alone, so the
  // copies of one stack can share it.
  const auto at = [n](int32_t a, int32_t b) { return static_cast<GLuint>(a * (n + 1) + b); };
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n; ++j) {
      *out++ = at(i, j + 1);
      *out++ = at(i + 1, j + 1);
      *out++ = at(i + 1, j);
      *out++ = at(i, j);
    }
  }
  indexedCells = n;
}

void emitImmediate(const GridWarp& w) {
  const auto send = [&w](int32_t a, int32_t b) {
    // An inner corner is computed four times, once for each cell that touches it.
    const GridCorner c = gridCorner(w, a, b);
    glTexCoord2f(c.s, c.t);
    glVertex3f(c.x, c.y, c.z);
  };
  glBegin(GL_QUADS);
  for (int32_t i = 0; i < w.cells; ++i) {
    for (int32_t j = 0; j < w.cells; ++j) {
      send(i, j + 1);
      send(i + 1, j + 1);
      send(i + 1, j);
      send(i, j);
    }
  }
  glEnd();
}

void emitArrays(const GridWarp& w) {
  if (w.cells <= 0) return;
  buildVertices(w);
  buildIndices(w.cells);
  // glInterleavedArrays changes the client array pointers and enables; the push and pop keep that
  // from reaching other drawing code.
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glInterleavedArrays(GL_T2F_V3F, 0, gridVertices);
  // A full grid has 257 * 257 = 66049 corners, too many for 16-bit indices. The corners are read
  // during the call, so the next grid may overwrite the buffer.
  glDrawElements(GL_QUADS, 4 * w.cells * w.cells, GL_UNSIGNED_INT, cellIndices);
  glPopClientAttrib();
}

}  // namespace

GridWarp gridWarpFor(float amplitude, int32_t mode, float phase, int32_t cells) {
  // Swings between -80 and 80 while wavePhase grows steadily with the phase, so the t wave rocks
  // back and forth as the s wave travels. Phase 3600 gives the sine of -90 degrees, a shift of
  // -80.
  const float shift = static_cast<float>(80.0 * std::sin(radians(-phase / 40.0f)));
  if (cells < 0) cells = 0;
  if (cells > kMaxGridCells) cells = kMaxGridCells;
  return {amplitude, mode, phase / 100.0f, shift, cells};
}

// Needs at least one cell, since the wave angles and positions divide by the cell count.
GridCorner gridCorner(const GridWarp& w, int32_t a, int32_t b) {
  const float af = static_cast<float>(a), bf = static_cast<float>(b);
  const float n = static_cast<float>(w.cells);
  const double sWave = std::sin(radians(360.0f * (af + w.wavePhase) / n));
  const double tWave = std::sin(radians(360.0f * (bf + w.waveShift) / n));
  return cornerFrom(af, bf, n, amplitudesAt(w, af, bf), sWave, tWave);
}

int32_t buildGridCorners(const GridWarp& w, GridCorner* out) {
  if (w.cells <= 0) return 0;
  buildVertices(w);
  buildIndices(w.cells);
  const int32_t count = 4 * w.cells * w.cells;
  for (int32_t k = 0; k < count; ++k) out[k] = gridVertices[cellIndices[k]];
  return count;
}

void setGridEmitter(GridEmitter emitter) { gridEmitter = emitter; }

void emitWarpedGrid(const GridWarp& warp) {
  if (gridEmitter == GridEmitter::Immediate) {
    emitImmediate(warp);
  } else {
    emitArrays(warp);
  }
}
