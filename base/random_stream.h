// RandomStream: the one process-wide pseudo-random stream.
//
// Seeding sets a 32-bit state; each draw advances state = state * 214013 + 2531011 (mod 2^32)
// and returns bits 16..30 of the new state, a value 0..32767. Mesh operations, particles,
// tube noise and the quad echo reseed and draw from it, and the shapes they make depend on
// this exact sequence. Nothing in the project calls the C library's rand().
#pragma once
#include <cstdint>

namespace RandomStream {
void seed(uint32_t s);   // state = s
int draw();              // advance once; returns 0..32767
uint32_t state();        // current state (for tests and save/restore)
void setState(uint32_t s);
constexpr int kMax = 32767;
}  // namespace RandomStream
