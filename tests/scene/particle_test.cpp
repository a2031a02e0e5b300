// Particle build, slot refresh, attractors and the farthest-first orders (no GL).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "base/random_stream.h"
#include "mesh/model_tables.h"
#include "project/tables.h"
#include "scene/particles.h"

namespace {

// The value a track gives is values[0] times scale, so constant(0.25f, 3.0f) stands for 0.75. The
// tests read these tracks at several times and rely on defaultTrack adding no change over time.
AnimTrack constant(float v, float scale = 1.0f) {
  AnimTrack track = defaultTrack();
  track.values[0] = v;
  track.scale = scale;
  return track;
}

// Two triangles for surface spawning: corners (0,0,0) (1,0,0) (0,1,0) and (0,0,1) (2,2,2) (-1,-1,-1).
float testTriangles[18] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 2, 2, 2, -1, -1, -1};

// The cases fill this by position, so the field order matters: {2.0f, 0.0f, 0.5f} means speed 2,
// no lifeSkip and turbulence 0.5. Fields left out keep the defaults below.
struct EmitterShape {
  float speed = 1.0f;
  float lifeSkip = 0.0f;
  float turbulence = 0.0f;
  float surfaceBlend = 0.0f;
  float emissionModel = 0.0f;
};

// The tables, slots and model data are globals shared with other tests, so SetUp rebuilds what the
// cases read and a test may change any of it freely.
class ParticleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetLightsAndCameras();
    resetObjects();
    resetEmittersAttractorsAndCounts();
    modelCount = 2;
    // Model 0 has no triangles and model 1 has two, so the emissionModel track chooses between the
    // empty case and a real surface.
    surfaceTriangles[0] = {};
    surfaceTriangles[1] = {testTriangles, 2};
    project.scenes[0].emitterCount = 1;
    project.scenes[0].attractorCount = 0;
    shape(0, EmitterShape{});
  }
  void TearDown() override {
    // Drops the pointer into testTriangles and the model count, so that a later test starts
    // without models.
    surfaceTriangles[1] = {};
    modelCount = 0;
  }

  // Emitter e of scene 0: seed 7, 16 particles, time offset 0.1, position (1, 2, 3),
  // acceleration (0.2, -0.5, 0.1), size 2, curvature (0.1, 0.05, -0.2), spin 10, spread (2, 1, 1.5).
  void shape(int e, const EmitterShape& s) {
    ParticleEmitter& em = project.emitters[0][e];
    em.seed = 7;
    em.particleCount = 16;
    em.timeOffset = 0.1f;
    em.lifeSkip = s.lifeSkip;
    // By index: 0-2 position, 3-5 acceleration, 6 size, 7-9 curvature, 14 turbulence, 15 spin, 16
    // surface blend, 17-19 spread, 20 speed, 21 emission model. Tests that override single tracks
    // depend on these numbers.
    const float tracks[kEmitterTracks] = {1,   2,    3, 0.2f, -0.5f, 0.1f, 2, 0.1f, 0.05f, -0.2f, 1, 1,
                                          1,   1,    s.turbulence, 10, s.surfaceBlend, 2, 1, 1.5f, s.speed,
                                          s.emissionModel};
    for (int k = 0; k < kEmitterTracks; ++k) em.tracks[k] = constant(tracks[k]);
  }

  // The slots must be refreshed for the same t before the particles are built, because both the
  // emitter and the attractor state come from them. The result is cut to the count that
  // buildParticles returns, which may be 0.
  std::vector<Particle> build(float t, int e = 0) {
    refreshParticleSlots(0, t);
    std::vector<Particle> out(project.emitters[0][e].particleCount > 0 ? project.emitters[0][e].particleCount : 1);
    out.resize(buildParticles(e, t, out.data()));
    return out;
  }
};

// The tolerance is absolute up to magnitude 1 and relative above it: 2e-5 for an expected 0.5, but
// 0.02 for an expected 1000.
void expectRel(float actual, float expected, const char* what) {
  EXPECT_NEAR(actual, expected, 2e-5 * std::fmax(1.0, std::fabs(expected))) << what;
}

struct ParticleCase {
  const char* name;
  int index;
  float t;
  EmitterShape shape;
  float position[3];
  float brightness, size, spin;
};

// Expected values worked out from the formulas in double, the random stream stepped alongside
// (tests/support/expected_precision.py).
TEST_F(ParticleTest, ParticleMatchesFormulas) {
  // Particle 5 has phase 1345. At t = 0.3 the clock is 2500 x 0.1 + 1000 x 0.3 = 550, so its age
  // is 1895 of 8000, its brightness sin(pi x 1895 / 8000) = 0.67736 and its spin -0.0675 x 1895 =
  // -127.9125. With speed -1 the age is 8000 - 1895 = 6105. Particle 0 has phase 6601: at t = 1.25
  // the clock is 1500, and 8101 wraps to 101.
  const ParticleCase cases[] = {
      {"plain (clock 550, age 1895)", 5, 0.3f, {}, {1.02667856f, 1.83165741f, 2.91733932f}, 0.677357614f, 0.7f,
       -127.912498f},
      {"clock 500, age 1845", 5, 0.25f, {}, {1.02539563f, 1.83677101f, 2.91932249f}, 0.662783444f, 0.7f,
       -124.537498f},
      {"t + 1 advances 1000 (age 2845)", 5, 1.25f, {}, {1.05705369f, 1.72779417f, 2.8817656f}, 0.898889661f, 0.7f,
       -192.037506f},
      {"before the wrap (age 7101)", 0, 0.25f, {}, {0.98972857f, 1.57168734f, 2.12351251f}, 0.345748603f,
       0.0216000006f, 7828.85254f},
      {"t + 1 wraps at L (age 101)", 0, 1.25f, {}, {0.995436132f, 1.999295f, 2.98704576f}, 0.0396522097f,
       0.0216000006f, 111.352501f},
      {"negative speed runs backwards (age 6105)", 5, 0.3f, {-1.0f}, {1.24950945f, 1.28017962f, 2.79130387f},
       0.677357614f, 0.7f, -412.087494f},
      {"lifeSkip 0.5: L 4000, s from 1", 3, 0.3f, {1.0f, 0.5f}, {1.34996378f, 0.301798344f, 1.8698622f},
       0.922672749f, 0.324999988f, -5723.52002f},
      {"turbulence", 9, 0.6f, {2.0f, 0.0f, 0.5f}, {0.749745607f, 1.12867296f, 2.3238492f}, 0.450838596f,
       0.532599986f, 340.450012f},
      {"surface blend on model 1", 11, 0.3f, {1.0f, 0.0f, 0.0f, 0.5f, 1.0f}, {1.49259675f, 1.91848636f, 3.00252056f},
       0.638633549f, 0.753600001f, -1146.59998f},
  };
  for (const ParticleCase& c : cases) {
    SCOPED_TRACE(c.name);
    shape(0, c.shape);
    const std::vector<Particle> p = build(c.t);
    ASSERT_EQ(p.size(), 16u);
    const Particle& q = p[c.index];
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(q.position[k], c.position[k]) << "position " << k;
    EXPECT_FLOAT_EQ(q.brightness, c.brightness);
    EXPECT_FLOAT_EQ(q.size, c.size);
    EXPECT_FLOAT_EQ(q.spin, c.spin);
  }
}

// The emission clock is the integer part of 2500 x timeOffset + 1000 x t x speed in double.
// With timeOffset 0.1, speed 0.5 and t = 0.96199995 that value is 730.99998 (clock 730); step by
// step in float it would be 731. Values from tests/support/expected_precision.py.
TEST_F(ParticleTest, EmissionClockIsTheIntegerPartOfTheDoubleValue) {
  // 250 + 480.99998 is cut to 730, which puts particle 5 at age 1345 + 730 = 2075. One clock unit
  // moves its spin by 0.0675, far more than the few units in the last place that EXPECT_FLOAT_EQ
  // forgives.
  shape(0, EmitterShape{0.5f});
  const std::vector<Particle> p = build(0.96199995f);
  ASSERT_EQ(p.size(), 16u);
  const Particle& q = p[5];
  EXPECT_FLOAT_EQ(q.position[0], 1.0315578f);
  EXPECT_FLOAT_EQ(q.position[1], 1.81295371f);
  EXPECT_FLOAT_EQ(q.position[2], 2.91029119f);
  EXPECT_FLOAT_EQ(q.brightness, 0.7276231050491333f);  // clock 731 would give 0.72789246
  EXPECT_FLOAT_EQ(q.size, 0.7f);
  EXPECT_FLOAT_EQ(q.spin, -140.0625f);                  // clock 731 would give -140.13
}

// Speed 0 and time offset 0 hold the clock at 0 for both times. The particles still have to exist,
// spread over their phases, instead of waiting to be born, and the two builds must agree byte for
// byte.
TEST_F(ParticleTest, StillCloudAtClockZeroIsFullyPopulated) {
  EmitterShape still;
  still.speed = 0.0f;
  shape(0, still);
  project.emitters[0][0].timeOffset = 0.0f;
  const std::vector<Particle> a = build(0.0f);
  const std::vector<Particle> b = build(0.9f);
  ASSERT_EQ(a.size(), 16u);
  ASSERT_EQ(b.size(), 16u);
  EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(Particle)));
  // Particle 5 sits at its phase, 1345 of 8000.
  expectRel(a[5].brightness, 0.503962425f, "brightness at the phase");
}

// buildParticles has to restart the random stream from the emitter's own seed. If it went on from
// the shared state, the foreign seed, the 17 draws or the build of emitter 1 would show up in the
// second result.
TEST_F(ParticleTest, SameTimeGivesSameParticlesWhateverRanBetween) {
  project.scenes[0].emitterCount = 2;
  EmitterShape other;
  other.turbulence = 1.0f;
  shape(1, other);
  project.emitters[0][1].seed = 99;
  const std::vector<Particle> first = build(0.45f);
  RandomStream::seed(12345);
  for (int i = 0; i < 17; ++i) RandomStream::draw();
  // This also refreshes the slots for t = 0.8, so the last build must not pick up slot values from
  // here.
  build(0.8f, 1);
  const std::vector<Particle> again = build(0.45f);
  ASSERT_EQ(first.size(), again.size());
  EXPECT_EQ(0, std::memcmp(first.data(), again.data(), first.size() * sizeof(Particle)));
}

TEST_F(ParticleTest, RefreshFillsSlotsAndClamps) {
  project.scenes[0].emitterCount = 3;
  project.scenes[0].attractorCount = 1;
  // Speed -2 is stored as speed 2 with direction -1. A lifeSkip of 0.25 gives birth age 0.25 x
  // 8000 = 2000 and leaves a life length of 6000.
  shape(1, EmitterShape{-2.0f, 0.25f, 0.0f, 0.0f, -1.0f});
  shape(2, EmitterShape{1.0f, 0.0f, 0.0f, 0.0f, 5.0f});
  project.emitters[0][0].tracks[21] = constant(0.5f);
  AnimTrack radius = constant(0.25f, 3.0f);
  project.attractors[0][0].tracks[3] = radius;
  refreshParticleSlots(0, 0.5f);
  EXPECT_FLOAT_EQ(attractorSlots[0].radius, 2.25f);  // 0.25 x 3, times the scale once more
  EXPECT_EQ(attractorSlots[0].active, 1);
  EXPECT_EQ(attractorSlots[1].active, 0);
  // The emission model is limited to 0 .. modelCount - 1, here 0 .. 1: 0.5 stays as it is, -1
  // becomes 0 and 5 becomes 1.
  EXPECT_FLOAT_EQ(emitterSlots[0].emissionModel, 0.5f);
  EXPECT_FLOAT_EQ(emitterSlots[1].emissionModel, 0.0f);
  EXPECT_FLOAT_EQ(emitterSlots[2].emissionModel, 1.0f);
  EXPECT_EQ(emitterSlots[1].direction, -1);
  EXPECT_FLOAT_EQ(emitterSlots[1].speed, 2.0f);
  EXPECT_FLOAT_EQ(emitterSlots[1].birthAge, 2000.0f);
  EXPECT_FLOAT_EQ(emitterSlots[1].lifeLength, 6000.0f);
  EXPECT_EQ(emitterSlots[2].active, 1);
  EXPECT_EQ(emitterSlots[3].active, 0);
}

// Particles of a spread-0 emitter at the origin sit exactly on it; an attractor at (0.5, 0, 0)
// of radius 1 sees them at distance 0.5.
struct AttractorCase {
  const char* name;
  // Action 0 scales brightness, 1 scales size and 2 pushes particles out. Filter -1 accepts the
  // emitter under test, as does its own index 0; filter 3 names another emitter and leaves it
  // alone.
  int32_t disabled, action, filter;
  float brightnessFactor, sizeFactor;
  bool pushed;
};

TEST_F(ParticleTest, AttractorActionsAndFilters) {
  ParticleEmitter& em = project.emitters[0][0];
  // Tracks 0-2 are the position and 17-19 the spread. With both at 0 the x coordinate is exactly
  // 0, although acceleration and curvature are still set.
  for (int k : {0, 1, 2, 17, 18, 19}) em.tracks[k] = constant(0.0f);
  project.scenes[0].attractorCount = 0;
  // The build without attractors is the baseline: the factors in the cases are relative to it,
  // particle by particle.
  const std::vector<Particle> plain = build(0.3f);
  ASSERT_EQ(plain.size(), 16u);

  const AttractorCase cases[] = {
      {"dim", 0, 0, -1, 0.5f, 1.0f, false},      {"shrink", 0, 1, 0, 1.0f, 0.5f, false},
      {"push out", 0, 2, -1, 1.0f, 1.0f, true},  {"disabled", 1, 0, -1, 1.0f, 1.0f, false},
      {"other emitter", 0, 0, 3, 1.0f, 1.0f, false},
  };
  for (const AttractorCase& c : cases) {
    SCOPED_TRACE(c.name);
    Attractor& at = project.attractors[0][0];
    at.disabled = c.disabled;
    at.action = c.action;
    at.emitterFilter = c.filter;
    at.tracks[0] = constant(0.5f);
    at.tracks[1] = constant(0.0f);
    at.tracks[2] = constant(0.0f);
    at.tracks[3] = constant(1.0f);
    project.scenes[0].attractorCount = 1;
    const std::vector<Particle> p = build(0.3f);
    ASSERT_EQ(p.size(), plain.size());
    for (size_t i = 0; i < p.size(); ++i) {
      EXPECT_FLOAT_EQ(p[i].brightness, plain[i].brightness * c.brightnessFactor);
      EXPECT_FLOAT_EQ(p[i].size, plain[i].size * c.sizeFactor);
      EXPECT_EQ(p[i].spin, plain[i].spin);
      const double dx = p[i].position[0] - 0.5, dy = p[i].position[1], dz = p[i].position[2];
      const double dist = std::sqrt(dx * dx + dy * dy + dz * dz);
      if (c.pushed) {
        // The push must end outside the radius of 1, and an overshoot below 0.0011 is accepted.
        EXPECT_GE(dist, 1.0);
        EXPECT_LT(dist, 1.0011);
        EXPECT_LT(p[i].position[0], 0.0f);  // pushed away from the centre along -x
      } else {
        EXPECT_EQ(p[i].position[0], 0.0f);
      }
    }
  }

  // A slot filled by another scene and then beyond this scene's count does nothing.
  project.scenes[1] = project.scenes[0];
  // scenes[1] holds only the counts, so the attractor has to be copied on its own. Action 0 with
  // filter -1 would dim emitter 0 if slot 0 stayed active after the next refresh of scene 0.
  project.attractors[1][0] = project.attractors[0][0];
  project.attractors[1][0].action = 0;
  project.attractors[1][0].emitterFilter = -1;
  refreshParticleSlots(1, 0.3f);
  ASSERT_EQ(attractorSlots[0].active, 1);
  project.scenes[0].attractorCount = 0;
  const std::vector<Particle> after = build(0.3f);
  EXPECT_EQ(0, std::memcmp(after.data(), plain.data(), plain.size() * sizeof(Particle)));
}

TEST_F(ParticleTest, DegenerateInputsEndAndStayFinite) {
  // A particle exactly at the centre of a push-out attractor cannot move; the push ends.
  ParticleEmitter& em = project.emitters[0][0];
  for (int k : {0, 1, 2, 17, 18, 19}) em.tracks[k] = constant(0.0f);
  Attractor& at = project.attractors[0][0];
  at.action = 2;
  // Emitter and attractor both sit at the origin, so the distance is 0 and there is no direction
  // to push along. A loop that waited for the particle to leave the radius would not end.
  at.tracks[3] = constant(1.0f);
  project.scenes[0].attractorCount = 1;
  for (const Particle& p : build(0.3f)) EXPECT_EQ(p.position[0], 0.0f);
  project.scenes[0].attractorCount = 0;

  // An emission model without triangles puts surface particles on the emitter position.
  EmitterShape surface;
  surface.surfaceBlend = 1.0f;
  shape(0, surface);
  for (const Particle& p : build(0.3f)) {
    EXPECT_FLOAT_EQ(p.position[0], 1.0f);
    EXPECT_FLOAT_EQ(p.position[1], 2.0f);
    EXPECT_FLOAT_EQ(p.position[2], 3.0f);
  }

  // A life length whose integer part is 0 or negative has no particles.
  for (float skip : {1.0f, 0.99995f, 1.5f}) {
    // The life length is 8000 x (1 - lifeSkip): 0 for 1.0, about 0.4 and so integer 0 for 0.99995,
    // and -4000 for 1.5.
    shape(0, EmitterShape{1.0f, skip});
    EXPECT_EQ(build(0.3f).size(), 0u) << skip;
  }
}

// Both orders put the largest distance first but break ties differently. particleOrder gives equal
// distances with the higher index first. emitterOrder leaves equal ones in place until a swap
// moves them: bringing the 5 at index 2 to the front sends index 0 to its place, behind index 1.
TEST(ParticleOrder, HandCases) {
  const double threeEqual[] = {1, 1, 1};
  const double mixed[] = {1, 2, 2, 0};
  int32_t order[4];
  particleOrder(threeEqual, 3, order);
  EXPECT_EQ(std::vector<int32_t>(order, order + 3), (std::vector<int32_t>{2, 1, 0}));
  particleOrder(mixed, 4, order);
  EXPECT_EQ(std::vector<int32_t>(order, order + 4), (std::vector<int32_t>{2, 1, 0, 3}));

  const double allEqual[kMaxEmitters] = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4};
  const double tieBehindLarger[kMaxEmitters] = {1, 1, 5, 0, 0, 0, 0, 0, 0, 0};
  int32_t emitters[kMaxEmitters];
  emitterOrder(allEqual, emitters);
  EXPECT_EQ(std::vector<int32_t>(emitters, emitters + 10), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  emitterOrder(tieBehindLarger, emitters);
  EXPECT_EQ(std::vector<int32_t>(emitters, emitters + 10), (std::vector<int32_t>{2, 1, 0, 3, 4, 5, 6, 7, 8, 9}));
}

// The fast orders against the plain exchange sorts on generated distances with many ties.
TEST(ParticleOrder, FastOrdersMatchExchangeSorts) {
  std::mt19937 gen(2024);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int trial = 0; trial < 400; ++trial) {
    const int n = 1 + static_cast<int>(gen() % 60);
    const int levels = 1 + static_cast<int>(gen() % 6);  // few levels: many equal distances
    // emitterOrder takes no count and reads kMaxEmitters distances, so the array must be at least
    // that long even when n is smaller.
    std::vector<double> d(n > kMaxEmitters ? n : kMaxEmitters);
    for (double& v : d) v = (trial % 3 == 0) ? static_cast<double>(gen() % 100000) : static_cast<double>(gen() % levels);
    // Comparisons with NaN are false, so the result then depends on the sequence of exchanges, and
    // the fast versions must still reproduce it.
    if (trial % 50 == 7) d[gen() % d.size()] = nan;
    std::vector<int32_t> fast(d.size()), plain(d.size());
    particleOrder(d.data(), n, fast.data());
    particleOrderExchange(d.data(), n, plain.data());
    ASSERT_EQ(std::vector<int32_t>(fast.begin(), fast.begin() + n), std::vector<int32_t>(plain.begin(), plain.begin() + n))
        << "particles, trial " << trial;
    emitterOrder(d.data(), fast.data());
    emitterOrderExchange(d.data(), plain.data());
    ASSERT_EQ(std::vector<int32_t>(fast.begin(), fast.begin() + kMaxEmitters),
              std::vector<int32_t>(plain.begin(), plain.begin() + kMaxEmitters))
        << "emitters, trial " << trial;
  }
}

}  // namespace

// The scratch is sized at every load of the project: a reload with a larger emitter grows it, so
// no frame has to.
TEST(ParticleScratch, GrowsWithTheLargestEmitterOfEachLoad) {
  // The project is global and this test has no fixture, so the count is put back at the end. The
  // scratch itself keeps the larger size.
  const int32_t saved = project.emitters[5][3].particleCount;
  reserveParticleScratch();
  const size_t first = particleScratchSize();
  // The current size is at least the largest count, so adding 1000 makes this emitter the largest
  // in the project and fixes the expected size exactly.
  project.emitters[5][3].particleCount = static_cast<int32_t>(first) + 1000;
  reserveParticleScratch();
  EXPECT_EQ(particleScratchSize(), first + 1000);
  project.emitters[5][3].particleCount = 1;
  reserveParticleScratch();
  EXPECT_EQ(particleScratchSize(), first + 1000) << "never shrinks";
  project.emitters[5][3].particleCount = saved;
}
