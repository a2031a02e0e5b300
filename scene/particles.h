// Particle emitters and attractors.
//
// Particles keep no state between frames: each is a closed-form function of its emitter slot,
// its index and the emission clock, built with the random stream reseeded per particle, so any
// moment can be drawn directly and two frames at the same t are identical. `refreshParticleSlots`
// evaluates a scene's emitters and attractors into the slots; `drawEmitter` builds, orders and
// draws one slot's particles. The maths (build, orders) is callable without GL.
#pragma once
#include <cstdint>
#include <cstddef>
#include "project/tables.h"

struct EmitterSlot {
  int32_t active = 0;
  float position[3] = {};
  float acceleration[3] = {};
  float size = 0.0f;
  float curvature[3] = {};
  float colour[4] = {};
  float turbulence = 0.0f;
  float spin = 0.0f;
  float surfaceBlend = 0.0f;
  float spread[3] = {};
  int32_t direction = 1;     // -1 when the speed track is negative
  float speed = 0.0f;        // absolute value of the speed track
  float emissionModel = 0.0f;  // clamped to 0 .. model count - 1
  int32_t item = 0;
  int32_t particleCount = 0;
  int32_t seed = 0;
  float timeOffset = 0.0f;
  int32_t drawMode = 0;
  int32_t blendSource = 0;
  int32_t blendDest = 0;
  float birthAge = 0.0f;     // A0 = 4000 x (2 x lifeSkip)
  float lifeLength = 0.0f;   // L = 8000 - A0
};

struct AttractorSlot {
  int32_t active = 0;
  float centre[3] = {};
  float radius = 0.0f;
  int32_t action = 0;
  int32_t emitterFilter = -1;
  int32_t disabled = 0;
};

struct Particle {
  float position[3];
  float brightness;
  float size;
  float spin;  // degrees
};

extern EmitterSlot emitterSlots[kMaxEmitters];
extern AttractorSlot attractorSlots[kMaxAttractors];

// Evaluates the scene's emitters and attractors at t into the slots; slots at or above the
// scene's counts become inactive (their other fields are kept).
void refreshParticleSlots(int32_t scene, float t);

// Sizes the particle scratch arrays for the largest emitter of the loaded project, so no frame
// allocates. Call after every load of the project stream; the arrays grow, never shrink.
void reserveParticleScratch();
size_t particleScratchSize();  // particles the scratch holds

// Builds the particles of slot e at t into out (room for the slot's particleCount), in index
// order, with the attractors applied. Returns the number built: the particle count, or 0 when
// the count is negative or the life length's integer part is not positive (nothing lives).
// Uses the random stream; needs no GL.
int32_t buildParticles(int32_t e, float t, Particle* out);

// Particle drawing order, farthest first, exactly as the exchange sort that swaps positions i
// and j (j >= i) when the distance at i is <= the one at j leaves it. dist[n] in, order[n] out.
void particleOrder(const double* dist, int32_t n, int32_t* order);
void particleOrderExchange(const double* dist, int32_t n, int32_t* order);  // the plain sort

// Emitter drawing order of the ten slots, farthest first, exactly as the exchange sort that swaps
// positions j and k (k >= j) when the distance at k is strictly greater than the one at j.
void emitterOrder(const double dist[kMaxEmitters], int32_t order[kMaxEmitters]);
void emitterOrderExchange(const double dist[kMaxEmitters], int32_t order[kMaxEmitters]);  // the plain sort

// Draws slot e's particles farthest from sortPoint first: sprites turned toward the viewer by
// undoing the camera rotation (rx, ry, rz), or copies of a scene object. Sets texturing, the
// emitter's blend function and blending on, lighting off, and leaves them so. Needs a current GL
// context.
void drawEmitter(int32_t e, float rx, float ry, float rz, const float sortPoint[3], float t, int32_t scene);
