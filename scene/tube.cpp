// Procedural tubes: ring noise, the quad walk and its vertex-array emission.
#include "scene/tube.h"

#include "base/gl.h"
#include "base/random_stream.h"
#include "scene/scene_math.h"

using scenemath::cosDeg;
using scenemath::sinDeg;

float wobblePhase = 0.0f;

namespace {

// Noise displacement of one ring level: x, y and z offsets. The noise depends only on the level,
// so one evaluation per ring serves every corner on it.
struct RingNoise {
  float x, y, z;
};

RingNoise ringNoise(float q, int32_t m) {
  const uint32_t um = static_cast<uint32_t>(m);
  return {tubeNoise(q, static_cast<int32_t>(0u - 3u * um)), tubeNoise(q, static_cast<int32_t>(0u - 2u * um)),
          tubeNoise(q, static_cast<int32_t>(0u - 8u * um))};
}

// Ring point at level h (q = h / 32), radius r, angle phi degrees.
void ringPoint(float q, float r, int32_t phi, const RingNoise& n, float out[3]) {
  out[0] = static_cast<float>(sinDeg(phi) * r + n.x);
  out[1] = n.y + 16.0f * q;
  out[2] = static_cast<float>(cosDeg(phi) * r + n.z);
}

// Ring radius: the tube narrows linearly from 0.3 b at level 0 to a point at level L.
float ringRadius(float L, float h, float b) { return (L - h) * 3.0f / L * 0.1f * b; }

}  // namespace

float tubeNoise(float p, int32_t seed) {
  RandomStream::seed(0u - 3u * static_cast<uint32_t>(seed));
  const double W = wobblePhase;
  const double dp = p;
  float f = 2.0f;
  for (int k = 0; (RandomStream::draw() % 10000) / 1000.0f > k; ++k) {
    const int r1 = RandomStream::draw();
    const int r2 = RandomStream::draw();
    f = static_cast<float>(f + cosDeg((r2 % 2000) / 1000.0 * W + ((r1 % 512000) / 1000.0 + 45.0) * (-dp) * 20.0));
  }
  for (int j = 0; (RandomStream::draw() % 2000) / 1000.0f > j; ++j) {
    const int r1 = RandomStream::draw();
    const int r2 = RandomStream::draw();
    f = static_cast<float>(f * cosDeg((r2 % 2000) / 1000.0 * W + (45.0 - (r1 % 512000) / 1000.0) * dp * 20.0));
  }
  const int r3 = RandomStream::draw();
  return static_cast<float>(sinDeg((70.0 + 20.0 * sinDeg((r3 % 2000) / 1000.0 * W)) * dp) * f);
}

void buildTube(float a, float b, float c, int32_t m, int32_t n, TubeSink& sink) {
  const float L = 32.0f * a;
  const float e = c * 0.25f;
  if (n < 1 || n > 360) return;
  const int32_t delta = 360 / n;
  float h = 0.05f;
  if (!(L > 0.05f)) return;
  // The previous strip's top ring, reused as this strip's bottom when the levels match exactly.
  float cachedLevel = 0.0f;
  RingNoise cached{};
  bool haveCached = false;
  do {
    const float lo = h - e;
    const float qTop = h / 32.0f, qLow = lo / 32.0f;
    const float rTop = ringRadius(L, h, b), rLow = ringRadius(L, lo, b);
    const RingNoise nLow = (haveCached && cachedLevel == lo) ? cached : ringNoise(qLow, m);
    const RingNoise nTop = ringNoise(qTop, m);
    const float tTop = (h + e) / 10.0f, tLow = h / 10.0f;
    int32_t theta = 360;
    do {
      TubeVertex v[4];
      ringPoint(qTop, rTop, theta, nTop, v[0].position);
      ringPoint(qLow, rLow, theta, nLow, v[1].position);
      ringPoint(qLow, rLow, theta + delta, nLow, v[2].position);
      ringPoint(qTop, rTop, theta + delta, nTop, v[3].position);
      const float u[3] = {v[0].position[0] - v[1].position[0], v[0].position[1] - v[1].position[1],
                          v[0].position[2] - v[1].position[2]};
      const float w[3] = {v[1].position[0] - v[2].position[0], v[1].position[1] - v[2].position[1],
                          v[1].position[2] - v[2].position[2]};
      const float normal[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
      const float sNear = static_cast<float>(theta + delta) / 360.0f;
      const float sFar = static_cast<float>(theta) / 360.0f;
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
    cachedLevel = h;
    cached = nTop;
    haveCached = true;
    const float next = h + e;
    if (!(next > h)) break;  // a step too small to advance the level in float would never end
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
