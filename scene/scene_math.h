// Small numeric helpers shared by the scene renderer, the particles and the tubes.
#pragma once
#include <cmath>
#include <cstdint>

#include "base/int_range.h"

namespace scenemath {

// Degrees to radians divisor used by every scene sine and cosine.
constexpr double kDegree = 57.29577951308232;

inline double sinDeg(double degrees) { return std::sin(degrees / kDegree); }
inline double cosDeg(double degrees) { return std::cos(degrees / kDegree); }

// Integer part (truncation toward zero) of a value that means an integer: a stored float, or the
// double value of a formula. NaN gives 0 and values beyond the 32-bit range saturate, so a stray
// track value never becomes undefined behaviour.
inline int32_t truncToInt(double v) { return truncToInt32(v); }

// Distance between two points, in double from their float coordinates.
inline double distance3(const float a[3], const float b[3]) {
  const double dx = static_cast<double>(a[0]) - b[0];
  const double dy = static_cast<double>(a[1]) - b[1];
  const double dz = static_cast<double>(a[2]) - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace scenemath
