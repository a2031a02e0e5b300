// The warped grid's corners: positions on the unit square and texture coordinates rippled by
// sine waves. Two emitters send identical floats in identical order: the reference sends every
// corner in immediate mode, computing all its sines; the vertex-array emitter computes each
// distinct corner once from per-column, per-row and per-diagonal sine tables and draws the cells
// through an index array.
#pragma once
#include <cstdint>

constexpr int32_t kMaxGridCells = 256;

// One corner as it is sent: texture coordinate then position (the GL_T2F_V3F layout).
struct GridCorner {
  float s, t;
  float x, y, z;
};

// What a grid's ripple depends on. wavePhase shifts the s wave along the columns, waveShift the
// t wave along the rows.
struct GridWarp {
  float amplitude;
  int32_t mode;      // 0..2 ripple amplitudes; 3 (or any other) no ripple
  float wavePhase;   // P = phase / 100
  float waveShift;   // W = 80 sin(-phase / 40 degrees)
  int32_t cells;     // N, 0..256
};

// The warp of a grid drawn with amplitude, mode, phase and cell count. Pure.
GridWarp gridWarpFor(float amplitude, int32_t mode, float phase, int32_t cells);

// Corner (a, b), a the column and b the row, both 0..cells, computed directly from the formulas.
GridCorner gridCorner(const GridWarp& warp, int32_t a, int32_t b);

// Fills corners in draw order (columns outer, rows inner; per cell (a, b+1), (a+1, b+1),
// (a+1, b), (a, b)) through the fast tables; out needs room for 4 * cells * cells. Returns the
// corner count. Pure apart from its table cache.
int32_t buildGridCorners(const GridWarp& warp, GridCorner* out);

enum class GridEmitter { VertexArray, Immediate };

// Chooses how drawWarpedGrid sends its cells (VertexArray unless changed; Immediate is the
// reference path, kept for comparisons).
void setGridEmitter(GridEmitter emitter);

// Sends the grid's cells as one GL_QUADS primitive with the chosen emitter, in the current
// transform. Needs a current GL context.
void emitWarpedGrid(const GridWarp& warp);
