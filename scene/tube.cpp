// Procedural tubes: ring noise, the quad walk and its vertex-array emission.
//
// Precision. Every formula is evaluated in double from the values it reads as they are stored
// (the float parameters a, b, c and the wobble phase, the int seed and sides, the random draws);
// sin and cos are the double functions. A value is rounded to float only where it is stored or
// where the noise's interface names a float: a tube corner, a normal, a texture coordinate, the
// noise's float argument p = h / 32 and its float result. The levels h, the radii, the noise
// accumulator and the 16 q height term stay double. Fused multiply-adds are off
// (-ffp-contract=off) so every build rounds the same way.
#include "scene/tube.h"

#include "base/gl.h"
#include "base/random_stream.h"
#include "scene/scene_math.h"

using scenemath::cosDeg;
using scenemath::sinDeg;

float wobblePhase = 0.0f;

namespace {

// A tube is short and coarse; a length that is a huge number of steps stops here rather than
// keeping a frame busy for minutes.
constexpr int32_t kMaxTubeStrips = 1 << 16;

// Noise displacement of one ring level: x, y and z offsets. The noise depends only on its float
// argument, so one evaluation per ring serves every corner on it.
struct RingNoise {
  float x, y, z;
};

RingNoise ringNoise(float q, int32_t m) {
  const uint32_t um = static_cast<uint32_t>(m);
  return {tubeNoise(q, static_cast<int32_t>(0u - 3u * um)), tubeNoise(q, static_cast<int32_t>(0u - 2u * um)),
          tubeNoise(q, static_cast<int32_t>(0u - 8u * um))};
}

// Ring point at level h (q = h / 32, double), radius r, angle phi degrees: a stored corner.
void ringPoint(double q, double r, int32_t phi, const RingNoise& n, float out[3]) {
  out[0] = static_cast<float>(sinDeg(phi) * r + n.x);
  out[1] = static_cast<float>(n.y + 16.0 * q);
  out[2] = static_cast<float>(cosDeg(phi) * r + n.z);
}

// Ring radius: the tube narrows linearly from 0.3 b at level 0 to a point at level L.
double ringRadius(double L, double h, float b) { return (L - h) * 3 / L * 0.1 * b; }

}  // namespace

float tubeNoise(float p, int32_t seed) {
  RandomStream::seed(0u - 3u * static_cast<uint32_t>(seed));
  const double W = wobblePhase;
  const double dp = p;
  double f = 2.0;
  for (int k = 0; (RandomStream::draw() % 10000) / 1000.0 > k; ++k) {
    const int r1 = RandomStream::draw();
    const int r2 = RandomStream::draw();
    f = f + cosDeg((r2 % 2000) / 1000.0 * W + ((r1 % 512000) / 1000.0 + 45.0) * (-dp) * 20.0);
  }
  for (int j = 0; (RandomStream::draw() % 2000) / 1000.0 > j; ++j) {
    const int r1 = RandomStream::draw();
    const int r2 = RandomStream::draw();
    f = f * cosDeg((r2 % 2000) / 1000.0 * W + (45.0 - (r1 % 512000) / 1000.0) * dp * 20.0);
  }
  const int r3 = RandomStream::draw();
  return static_cast<float>(sinDeg((70.0 + 20.0 * sinDeg((r3 % 2000) / 1000.0 * W)) * dp) * f);
}

void buildTube(float a, float b, float c, int32_t m, int32_t n, TubeSink& sink) {
  const double L = 32.0 * a;
  const double e = c * 0.25;
  if (n < 1 || n > 360) return;
  const int32_t delta = 360 / n;
  double h = 0.05;
  if (!(L > 0.05)) return;
  // The previous strip's top ring noise, reused as this strip's bottom when its float argument
  // is the same.
  float cachedQ = 0.0f;
  RingNoise cached{};
  bool haveCached = false;
  int32_t strips = 0;
  do {
    const double lo = h - e;
    const double qTop = h / 32.0, qLow = lo / 32.0;
    const float noiseTop = static_cast<float>(qTop), noiseLow = static_cast<float>(qLow);
    const double rTop = ringRadius(L, h, b), rLow = ringRadius(L, lo, b);
    const RingNoise nLow = (haveCached && cachedQ == noiseLow) ? cached : ringNoise(noiseLow, m);
    const RingNoise nTop = ringNoise(noiseTop, m);
    const float tTop = static_cast<float>((h + e) / 10.0), tLow = static_cast<float>(h / 10.0);
    int32_t theta = 360;
    do {
      TubeVertex v[4];
      ringPoint(qTop, rTop, theta, nTop, v[0].position);
      ringPoint(qLow, rLow, theta, nLow, v[1].position);
      ringPoint(qLow, rLow, theta + delta, nLow, v[2].position);
      ringPoint(qTop, rTop, theta + delta, nTop, v[3].position);
      double u[3], w[3];
      for (int k = 0; k < 3; ++k) {
        u[k] = static_cast<double>(v[0].position[k]) - v[1].position[k];
        w[k] = static_cast<double>(v[1].position[k]) - v[2].position[k];
      }
      const float normal[3] = {static_cast<float>(u[1] * w[2] - u[2] * w[1]),
                               static_cast<float>(u[2] * w[0] - u[0] * w[2]),
                               static_cast<float>(u[0] * w[1] - u[1] * w[0])};
      const float sNear = static_cast<float>((theta + delta) / 360.0);
      const float sFar = static_cast<float>(theta / 360.0);
      const float tex[4][2] = {{sNear, tTop}, {sNear, tLow}, {sFar, tLow}, {sFar, tTop}};
      for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 3; ++k) v[i].normal[k] = normal[k];
        v[i].texCoord[0] = tex[i][0];
        v[i].texCoord[1] = tex[i][1];
      }
      sink.quad(v);
      theta -= delta;
    } while (theta > 0);
    sink.endStrip();
    cachedQ = noiseTop;
    cached = nTop;
    haveCached = true;
    const double next = h + e;
    if (!(next > h)) break;  // a step too small to advance the level would never end
    if (++strips == kMaxTubeStrips) break;
    h = next;
  } while (h < L);
}

namespace {

// Fixed vertex buffer: quads are independent primitives, so strips share one draw and a full
// buffer is sent and refilled without changing what is drawn.
constexpr int kTubeBufferQuads = 4096;
TubeVertex tubeBuffer[kTubeBufferQuads * 4];

struct ArraySink final : TubeSink {
  int quads = 0;
  bool any = false;
  TubeVertex last{};
  void flush() {
    if (quads == 0) return;
    glDrawArrays(GL_QUADS, 0, quads * 4);
    quads = 0;
  }
  void quad(const TubeVertex corners[4]) override {
    if (quads == kTubeBufferQuads) flush();
    for (int i = 0; i < 4; ++i) tubeBuffer[quads * 4 + i] = corners[i];
    ++quads;
    last = corners[3];
    any = true;
  }
};

}  // namespace

void drawTube(float a, float b, float c, int32_t m, int32_t n) {
  glPushMatrix();
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(3, GL_FLOAT, sizeof(TubeVertex), tubeBuffer[0].position);
  glNormalPointer(GL_FLOAT, sizeof(TubeVertex), tubeBuffer[0].normal);
  glTexCoordPointer(2, GL_FLOAT, sizeof(TubeVertex), tubeBuffer[0].texCoord);
  ArraySink sink;
  buildTube(a, b, c, m, n, sink);
  sink.flush();
  glPopClientAttrib();
  // Leave the current normal and texture coordinate as the immediate calls would have.
  if (sink.any) {
    glNormal3fv(sink.last.normal);
    glTexCoord2fv(sink.last.texCoord);
  }
  glPopMatrix();
}
