/*
 * Draws two layered effects, each a stack of n copies of one textured shape, with copy r placed,
 * turned and coloured by u = r / n. Both start from a shared set-up that replaces the projection
 * and model-view matrices, turns depth testing off and binds the texture, so copies blend in the
 * order they are drawn. Both end by enabling depth testing and lighting; texturing and the return
 * to the standard projection are left to the caller.
 */
#include "clips/effects.h"

#include <cmath>

#include "audio/music_clock.h"
#include "base/random_stream.h"
#include "base/shared_state.h"
#include "clips/clips.h"
#include "clips/warped_grid.h"
#include "project/timeline.h"  // clipParamToInt
#include "scene/object_draw.h"  // blendFactor

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

// Texture numbers 0..2 are the screen copies; asset slots start at 3.
constexpr int32_t kFirstAssetNumber = 3;

void loadTextureMatrix(float sy) {
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glScalef(1.0f, sy, 1.0f);
  glMatrixMode(GL_MODELVIEW);
}

// The set-up both effects share, up to the texture binding.
void beginEffect(int32_t textureNumber) {
  glDisable(GL_LIGHTING);
  setClipPerspective(60.0);
  glEnable(GL_BLEND);
  loadTextureMatrix(1.0f);
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glDisable(GL_DEPTH_TEST);
  glLoadIdentity();
  glBindTexture(GL_TEXTURE_2D, clipTexture(textureNumber));
}

void setBlend(int32_t source, int32_t dest) {
  glBlendFunc(blendFactor(source), blendFactor(dest));
}

// Colour of copy r of n: from nearly full brightness at the first copy to half at the last.
void setCopyColour(float r, float n, float brightness, float alpha) {
  // Of 4 copies the first has 0.875 of the brightness and the last 0.5; a single copy has 0.5.
  const float grey = (n - 0.5f * r) / n * brightness;
  glColor4f(grey, grey, grey, alpha);
}

double sinDegrees(float degrees) { return std::sin(degrees / kDegreesPerRadian); }
double cosDegrees(float degrees) { return std::cos(degrees / kDegreesPerRadian); }

}  // namespace

GLuint clipTexture(int32_t number) {
  if (number >= kFirstAssetNumber) {
    const int32_t slot = number - kFirstAssetNumber;
    return slot < kMaxAssets ? textureSlot[slot] : 0;
  }
  // Numbers 0..2 show render targets 1..3, so target 0 cannot be chosen. Negative numbers give
  // texture 0, as do asset slots past the end.
  return number >= 0 ? renderTargets[number + 1] : 0;
}

int32_t warpedGridCells(int32_t gridExponent) {
  // Computed in double and capped before the cast, so a large exponent cannot overflow the
  // integer. A negative exponent gives a fraction, which truncates to 0 cells.
  const double cells = std::pow(2.0, gridExponent);
  return cells >= kMaxGridCells ? kMaxGridCells : static_cast<int32_t>(cells);
}

void drawQuadEcho(float depthSpread, float copyCount, float brightness, int32_t pattern, float twist,
                  float alpha, int32_t blendSource, int32_t blendDest, int32_t textureNumber) {
  beginEffect(textureNumber);
  setBlend(blendSource, blendDest);

  const float n = copyCount;
  float x = 0.0f, y = 0.0f;
  // The seed depends only on the copy count, so the jitter of pattern 2 repeats on every call and
  // the copies do not flicker between frames.
  RandomStream::seed(static_cast<uint32_t>(clipParamToInt(3.0f * n)));
  // A count of 0 or less never enters the loop, so r / n does not divide by zero.
  for (float r = 1.0f; r < n + 1.0f; r += 1.0f) {
    const float u = r / n;
    glPushMatrix();
    glTranslatef(0.0f, 0.0f, -1.0f);
    switch (pattern) {
      case 1:  // a circle, the angle taken in radians
        x = static_cast<float>(std::sin(u * 360.0f));
        y = static_cast<float>(std::cos(u * 360.0f));
        break;
      case 2:  // jitter in [-0.1, 0.099] times the spread
        x = depthSpread * (static_cast<float>(RandomStream::draw() % 200) / 1000.0f) - 0.1f * depthSpread;
        y = depthSpread * (static_cast<float>(RandomStream::draw() % 200) / 1000.0f) - 0.1f * depthSpread;
        break;
      case 3: {  // a spiral
        // Angle and radius both grow with u: spread 0.5 at u = 0.5 gives 180 degrees and radius
        // 0.25, so x is about 0 and y is -0.25.
        const float angle = 2.0f * depthSpread * 360.0f * u;
        x = static_cast<float>(u * depthSpread * sinDegrees(angle));
        y = static_cast<float>(u * depthSpread * cosDegrees(angle));
        break;
      }
      default:
        x = 0.0f;
        y = 0.0f;
        break;
    }
    glRotatef(u * twist, 0.0f, 0.0f, 1.0f);
    setCopyColour(r, n, brightness, alpha);
    if (pattern >= 0 && pattern <= 3) {
      // With 4 copies and a spread of 8, z runs from -18 to -12: a positive spread draws the far
      // copies first and the near ones over them.
      const float z = u * depthSpread - 20.0f;
      glBegin(GL_QUADS);
      glTexCoord2f(0.0f, 0.0f);
      glVertex3f(x - 17.6f, y - 12.0f, z);
      glTexCoord2f(1.0f, 0.0f);
      glVertex3f(x + 17.6f, y - 12.0f, z);
      glTexCoord2f(1.0f, 1.0f);
      glVertex3f(x + 17.6f, y + 12.0f, z);
      glTexCoord2f(0.0f, 1.0f);
      glVertex3f(x - 17.6f, y + 12.0f, z);
      glEnd();
    }
    glPopMatrix();
  }

  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LIGHTING);
}

void drawWarpedPlanes(float depthSpread, float copyCount, float brightness, int32_t warpMode,
                      float twist, float alpha, int32_t blendSource, int32_t blendDest,
                      float warpAmplitude, int32_t textureNumber, float warpSpeed,
                      int32_t gridExponent) {
  beginEffect(textureNumber);
  // Asset images are stored top row first: turn their rows over.
  loadTextureMatrix(textureNumber >= kFirstAssetNumber ? -1.0f : 1.0f);
  setBlend(blendSource, blendDest);

  // The music time plus 80 ms, in units of 2 ms.
  const int32_t clock =
      static_cast<int32_t>(60.0 * TimelineUnitMinutes * 1000.0 * static_cast<double>(MusicClock));
  // The warp follows the music clock, not the clip's progress. At warpSpeed 50 the phase moves by
  // 1 for every two clock steps.
  const float phase = warpSpeed / 100.0f * static_cast<float>(clock);
  const int32_t cells = warpedGridCells(gridExponent);

  const float n = copyCount;
  for (float r = 1.0f; r < n + 1.0f; r += 1.0f) {
    const float u = r / n;
    setCopyColour(r, n, brightness, alpha);
    glPushMatrix();
    glRotatef(u * twist, 0.0f, 0.0f, 1.0f);
    if (warpMode >= 0 && warpMode <= 3) {
      drawWarpedGrid(0.0f, 0.0f, u * depthSpread - 20.0f, 90.0f, 180.0f, 0.0f, 32.0f, 24.0f,
                     (u + 1.0f) * warpAmplitude / 100.0f, warpMode, phase, cells);
    }
    glPopMatrix();
  }

  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LIGHTING);
  // The texture matrix outlives this call, so turned rows have to be undone here. Number 0 was
  // drawn with a scale of 1 and has nothing to undo.
  if (textureNumber != 0) loadTextureMatrix(1.0f);
}

void drawWarpedGrid(float x, float y, float z, float rotX, float rotY, float rotZ, float widthFactor,
                    float depthFactor, float amplitude, int32_t warpMode, float phase, int32_t cells) {
  glPushMatrix();
  glTranslatef(x, y, z);
  glPushMatrix();
  glRotatef(rotX, 1.0f, 0.0f, 0.0f);
  glRotatef(rotY, 0.0f, 1.0f, 0.0f);
  glRotatef(rotZ, 0.0f, 0.0f, 1.0f);
  glPushMatrix();
  // OpenGL applies the last transform first: the grid is stretched, then turned about z, y and x,
  // then moved. A width factor of 32 becomes 35.2, the width of the quad in drawQuadEcho.
  glScalef(widthFactor * 1.1f, 1.0f, depthFactor);
  emitWarpedGrid(gridWarpFor(amplitude, warpMode, phase, cells));
  glPopMatrix();
  glPopMatrix();
  glPopMatrix();
}
