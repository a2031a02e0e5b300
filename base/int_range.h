// Integer parts that are defined for every input.
#pragma once
#include <cstdint>

// The integer part (truncation toward zero) of v; NaN gives 0 and values beyond the 32-bit range
// stop at its ends, so a stray float from a file or a formula never converts undefined.
inline int32_t truncToInt32(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483648.0) return INT32_MAX;
  if (v <= -2147483649.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}
