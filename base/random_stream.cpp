#include "base/random_stream.h"

namespace {
uint32_t g_state = 1;  // the runtime's stream starts as if seeded with 1
}

namespace RandomStream {
void seed(uint32_t s) { g_state = s; }
int draw() {
  g_state = g_state * 214013u + 2531011u;
  return static_cast<int>((g_state >> 16) & 0x7fffu);
}
uint32_t state() { return g_state; }
void setState(uint32_t s) { g_state = s; }
}  // namespace RandomStream
