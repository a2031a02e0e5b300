// Particle emitters and attractors: slot refresh, the closed-form particle build, the two
// farthest-first orders and the sprite and object drawing.
//
// Precision. Every formula is evaluated in double from the values it reads as they are stored
// (the slots' float fields, the int header words, the random draws); sin, cos and sqrt are the
// double functions. A value is rounded to float only when it is stored: a slot field or a
// Particle field (position, brightness, size, spin). Everything in between (the emission clock,
// age, phase, trajectory, turbulence) stays double, and an integer part is taken of the double
// value. Fused multiply-adds are off (-ffp-contract=off) so every build rounds the same way.
#include "scene/particles.h"

#include <algorithm>
#include <vector>

#include "base/gl.h"
#include "base/random_stream.h"
#include "base/shared_state.h"
#include "mesh/model_tables.h"
#include "scene/object_draw.h"
#include "scene/scene_math.h"

using scenemath::cosDeg;
using scenemath::sinDeg;
using scenemath::truncToInt;

EmitterSlot emitterSlots[kMaxEmitters];
AttractorSlot attractorSlots[kMaxAttractors];

namespace {

// Clamps a model or object number to 0 .. model count - 1 (0 when there are no models).
int32_t clampToModels(int32_t n) {
  if (n > modelCount - 1) n = modelCount - 1;
  if (n < 0) n = 0;
  return n;
}

float clampEmissionModel(float v) {
  if (v < 0.0f) v = 0.0f;
  if (v >= static_cast<float>(modelCount)) v = static_cast<float>(modelCount - 1);
  if (!(v >= 0.0f)) v = 0.0f;  // NaN, or no models at all
  return v;
}

// Corner v of a model's surface triangles; the origin when the model has none.
void surfaceCorner(int32_t model, int draw, float out[3]) {
  out[0] = out[1] = out[2] = 0.0f;
  if (model < 0 || model >= kMaxModels) return;
  const SurfaceTriangles& st = surfaceTriangles[model];
  if (st.triangleCount <= 0 || !st.positions) return;
  const int64_t v = draw % (3 * static_cast<int64_t>(st.triangleCount));
  for (int k = 0; k < 3; ++k) out[k] = st.positions[v * 3 + k];
}

// Moves a particle out along the ray from the centre until it is no longer inside. A particle
// that cannot move (exactly at the centre, or a step below float resolution) stays where it is.
void pushOut(float pos[3], const AttractorSlot& a) {
  double dist = scenemath::distance3(pos, a.centre);
  while (dist < a.radius) {
    bool moved = false;
    for (int k = 0; k < 3; ++k) {
      const float next =
          static_cast<float>(static_cast<double>(pos[k]) + (static_cast<double>(pos[k]) - a.centre[k]) / 1000.0);
      moved = moved || next != pos[k];
      pos[k] = next;
    }
    if (!moved) return;
    dist = scenemath::distance3(pos, a.centre);
  }
}

void applyAttractors(int32_t e, Particle& p) {
  for (const AttractorSlot& a : attractorSlots) {
    if (!a.active || a.disabled != 0 || (a.emitterFilter != e && a.emitterFilter != -1)) continue;
    const double dist = scenemath::distance3(p.position, a.centre);
    if (!(dist < a.radius)) continue;
    if (a.action == 0) p.brightness = static_cast<float>(p.brightness * (dist / a.radius));
    else if (a.action == 1) p.size = static_cast<float>(p.size * (dist / a.radius));
    else if (a.action == 2) pushOut(p.position, a);
  }
}

// Scratch for one emitter's particles, sized once for the largest emitter of the project.
std::vector<Particle> scratchParticles;
std::vector<double> scratchDistance;
std::vector<int32_t> scratchOrder;

void ensureScratch(int32_t n) {
  if (n <= static_cast<int32_t>(scratchParticles.size())) return;
  int32_t largest = n;
  for (const auto& scene : project.emitters)
    for (const ParticleEmitter& em : scene) largest = std::max(largest, em.particleCount);
  scratchParticles.resize(largest);
  scratchDistance.resize(largest);
  scratchOrder.resize(largest);
}

}  // namespace

void reserveParticleScratch() {
  int32_t largest = 1;
  for (const auto& scene : project.emitters)
    for (const ParticleEmitter& em : scene) largest = std::max(largest, em.particleCount);
  ensureScratch(largest);
}

size_t particleScratchSize() { return scratchParticles.size(); }

namespace {

bool anyNaN(const double* d, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (d[i] != d[i]) return true;
  return false;
}

void drawSprite(const Particle& p, float rx, float ry, float rz) {
  glRotatef(-rz, 0.0f, 0.0f, 1.0f);
  glRotatef(-ry, 0.0f, 1.0f, 0.0f);
  glRotatef(-rx, 1.0f, 0.0f, 0.0f);
  glPushMatrix();
  glRotatef(p.spin, 0.0f, 0.0f, 1.0f);
  const float h = p.size;
  glBegin(GL_QUADS);
  glTexCoord2f(1.0f, 1.0f);
  glVertex3f(h, -h, 0.0f);
  glTexCoord2f(1.0f, 0.0f);
  glVertex3f(h, h, 0.0f);
  glTexCoord2f(0.0f, 0.0f);
  glVertex3f(-h, h, 0.0f);
  glTexCoord2f(0.0f, 1.0f);
  glVertex3f(-h, -h, 0.0f);
  glEnd();
  glPopMatrix();
}

}  // namespace

void refreshParticleSlots(int32_t scene, float t) {
  const Scene& sc = project.scenes[scene];
  for (int e = 0; e < kMaxEmitters; ++e) {
    EmitterSlot& s = emitterSlots[e];
    if (e < sc.emitterCount) {
      const ParticleEmitter& em = project.emitters[scene][e];
      float v[kEmitterTracks];
      for (int i = 0; i < kEmitterTracks; ++i) v[i] = evaluate(em.tracks[i], t);
      for (int k = 0; k < 3; ++k) {
        s.position[k] = v[0 + k];
        s.acceleration[k] = v[3 + k];
        s.curvature[k] = v[7 + k];
        s.spread[k] = v[17 + k];
      }
      s.size = v[6];
      for (int k = 0; k < 4; ++k) s.colour[k] = v[10 + k];
      s.turbulence = v[14];
      s.spin = v[15];
      s.surfaceBlend = v[16];
      s.direction = v[20] < 0.0f ? -1 : 1;
      s.speed = v[20] < 0.0f ? -v[20] : v[20];
      s.emissionModel = clampEmissionModel(v[21]);
      s.item = em.item;
      s.particleCount = em.particleCount;
      s.seed = em.seed;
      s.timeOffset = em.timeOffset;
      s.drawMode = em.drawMode;
      s.blendSource = em.blendSource;
      s.blendDest = em.blendDest;
      s.birthAge = 4000.0f * (2.0f * em.lifeSkip);
      s.lifeLength = 4000.0f * 2.0f - s.birthAge;
      s.active = 1;
    } else {
      s.active = 0;
    }
    AttractorSlot& a = attractorSlots[e];
    if (e < sc.attractorCount) {
      const Attractor& at = project.attractors[scene][e];
      for (int k = 0; k < 3; ++k) a.centre[k] = evaluate(at.tracks[k], t);
      a.radius = evaluate(at.tracks[3], t) * at.tracks[3].scale;
      a.action = at.action;
      a.emitterFilter = at.emitterFilter;
      a.disabled = at.disabled;
      a.active = 1;
    } else {
      a.active = 0;
    }
  }
}

int32_t buildParticles(int32_t e, float t, Particle* out) {
  const EmitterSlot& s = emitterSlots[e];
  const int32_t N = s.particleCount;
  const double L = s.lifeLength;
  const double A0 = s.birthAge;
  // A life shorter than one clock unit (or negative) has nothing alive and would divide by zero.
  const int64_t phaseModulus = 2 * static_cast<int64_t>(truncToInt(L));
  if (N <= 0 || phaseModulus <= 0) return 0;

  // The emission clock is the integer part of the double value: with timeOffset 0.1 the term
  // 2500 x 0.1 is 250.0000037 (the float 0.1 is a little above a tenth), not 250.
  const int32_t d = truncToInt(2500.0 * s.timeOffset + 1000.0 * static_cast<double>(t) * s.speed);
  const int32_t k = truncToInt(static_cast<double>(d) / L);
  const double base = static_cast<double>(d) - static_cast<double>(k) * L;
  const int32_t model = truncToInt(s.emissionModel);

  for (int32_t i = 0; i < N; ++i) {
    const uint32_t ui = static_cast<uint32_t>(i);
    RandomStream::seed(ui * ui + ui * static_cast<uint32_t>(N) - static_cast<uint32_t>(s.seed));
    const int a = RandomStream::draw() % 360;
    const int b = RandomStream::draw() % 360;
    const double r = (RandomStream::draw() % 50 + 60) / 100.0;
    double phase = static_cast<double>(RandomStream::draw() % phaseModulus);
    while (phase > L) {
      phase = phase - L;
      RandomStream::draw();
      RandomStream::draw();
    }
    double age = base + phase;
    if (age > L) age = age - L;
    if (s.direction == -1) age = L - age;
    const double f = age / L;
    const double ageA0 = age + A0;
    const double sp = ageA0 / L;

    const double traj[3] = {
        cosDeg(b) * sinDeg(a) * sp * r + sp * sp * s.acceleration[0],
        sinDeg(b) * sp * r + sp * sp * s.acceleration[1],
        cosDeg(b) * cosDeg(a) * sp * r + sp * sp * s.acceleration[2],
    };
    double P[3];
    for (int c = 0; c < 3; ++c)
      P[c] = (traj[c] + traj[c] * traj[c] * s.curvature[c]) * s.spread[c] + s.position[c];

    if (s.turbulence != 0.0f) {
      for (int c = 0; (RandomStream::draw() % 4000) / 1000.0 > c; ++c) {
        for (double& axis : P) {
          const int r1 = RandomStream::draw();
          const int r2 = RandomStream::draw();
          const int r3 = RandomStream::draw();
          axis += sinDeg((r1 % 360000) / 1000.0 + ((r2 % 500) / 1000.0) * ageA0) * ((r3 % 200) / 1000.0) *
                  s.turbulence;
        }
      }
    }

    float corner[3];
    surfaceCorner(model, RandomStream::draw(), corner);
    Particle& p = out[i];
    const double blend = s.surfaceBlend;
    for (int c = 0; c < 3; ++c)
      p.position[c] = static_cast<float>((1.0 - blend) * P[c] + blend * (static_cast<double>(s.position[c]) + corner[c]));
    p.size = static_cast<float>(((RandomStream::draw() % 10000) / 1000.0 + 0.1) * s.size / 10.0);
    p.brightness = static_cast<float>(sinDeg(180.0 * f));
    p.spin = static_cast<float>(((RandomStream::draw() % 1000) / 1000.0 - 0.5) * ageA0 * s.spin * 0.25);
    applyAttractors(e, p);
  }
  return N;
}

void particleOrderExchange(const double* dist, int32_t n, int32_t* order) {
  for (int32_t i = 0; i < n; ++i) order[i] = i;
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = i; j < n; ++j)
      if (dist[order[i]] <= dist[order[j]]) std::swap(order[i], order[j]);
}

// Each pass of the exchange sort moves the last of the largest remaining distances to the front
// and keeps the relative order of every other group of equal distances, so it ends sorted by
// distance with equal distances in reverse index order. NaN compares false and breaks that
// reasoning; such input takes the plain sort.
void particleOrder(const double* dist, int32_t n, int32_t* order) {
  if (anyNaN(dist, n)) {
    particleOrderExchange(dist, n, order);
    return;
  }
  for (int32_t i = 0; i < n; ++i) order[i] = i;
  std::sort(order, order + n, [dist](int32_t x, int32_t y) {
    return dist[x] > dist[y] || (dist[x] == dist[y] && x > y);
  });
}

void emitterOrderExchange(const double dist[kMaxEmitters], int32_t order[kMaxEmitters]) {
  for (int32_t j = 0; j < kMaxEmitters; ++j) order[j] = j;
  for (int32_t j = 0; j < kMaxEmitters; ++j)
    for (int32_t k = j; k < kMaxEmitters; ++k)
      if (dist[order[k]] > dist[order[j]]) std::swap(order[j], order[k]);
}

// Distinct distances have one farthest-first order; with equal distances the strict exchange
// sort moves tied entries past each other depending on where the larger ones stand, so ties
// (and NaN) are settled by running it.
void emitterOrder(const double dist[kMaxEmitters], int32_t order[kMaxEmitters]) {
  if (anyNaN(dist, kMaxEmitters)) {
    emitterOrderExchange(dist, order);
    return;
  }
  for (int32_t j = 0; j < kMaxEmitters; ++j) order[j] = j;
  std::sort(order, order + kMaxEmitters, [dist](int32_t x, int32_t y) { return dist[x] > dist[y]; });
  for (int32_t j = 0; j < kMaxEmitters; ++j) {
    if (j + 1 < kMaxEmitters && dist[order[j]] == dist[order[j + 1]]) {
      emitterOrderExchange(dist, order);
      return;
    }
  }
}

void drawEmitter(int32_t e, float rx, float ry, float rz, const float sortPoint[3], float t, int32_t scene) {
  const EmitterSlot& s = emitterSlots[e];
  glEnable(GL_TEXTURE_2D);
  glBlendFunc(blendFactor(s.blendSource), blendFactor(s.blendDest));
  glEnable(GL_BLEND);
  glDisable(GL_LIGHTING);
  glBindTexture(GL_TEXTURE_2D, textureForNumber(s.item));

  ensureScratch(s.particleCount);
  Particle* particles = scratchParticles.data();
  const int32_t n = buildParticles(e, t, particles);
  for (int32_t i = 0; i < n; ++i) scratchDistance[i] = scenemath::distance3(particles[i].position, sortPoint);
  particleOrder(scratchDistance.data(), n, scratchOrder.data());

  const int32_t object = clampToModels(s.item);
  for (int32_t i = 0; i < n; ++i) {
    const Particle& p = particles[scratchOrder[i]];
    glPushMatrix();
    glTranslatef(p.position[0], p.position[1], p.position[2]);
    glColor4f(p.brightness * s.colour[0], p.brightness * s.colour[1], p.brightness * s.colour[2], s.colour[3]);
    glPushMatrix();
    if (s.drawMode == 0) {
      drawSprite(p, rx, ry, rz);
    } else if (s.drawMode == 1) {
      glScalef(p.size, p.size, p.size);
      glRotatef(p.spin, 0.0f, 0.0f, 1.0f);
      glRotatef(s.spin, 0.0f, 1.0f, 0.0f);
      glRotatef(-p.spin, 1.0f, 0.0f, 0.0f);
      drawSceneObject(object, scene, t, 1);
    }
    glPopMatrix();
    glPopMatrix();
  }
}
