/*
 * Draws a cube face bulged onto the unit sphere and places textured copies of it around the
 * origin. Each grid corner is computed on the flat face, then normalised, while its texture
 * coordinate stays linear in the grid. The other faces are the same patch under a rotated
 * modelview.
 */
#include "scene/sphere_patch.h"

#include <cmath>

#include "base/gl.h"

namespace {
constexpr float kCell = 0.1f;
constexpr float kLast = 0.4f;  // the grid runs from -0.5 while below this, ten steps of 0.1
}  // namespace

SpherePatchCorner spherePatchCorner(float gx, float gy) {
  const float gz = -0.5f;
  const float length = static_cast<float>(std::sqrt(static_cast<double>(gx * gx + gy * gy + gz * gz)));
  return {(gx + 0.5f + 0.001f) * 0.995f, (gy + 0.5f + 0.001f) * 0.995f, gx / length, gy / length,
          gz / length};
}

static void sendCorner(float gx, float gy) {
  const SpherePatchCorner c = spherePatchCorner(gx, gy);
  glTexCoord2f(c.s, c.t);
  glVertex3f(c.x, c.y, c.z);
}

void drawSphereFacePatch() {
  glBegin(GL_QUADS);
  // The corners are accumulated in single precision; ten columns and ten rows result.
  for (float x = -0.5f; x < kLast; x += kCell) {
    // The tenth start rounds to just below 0.4f and so still passes; an exact 0.4 would end the
    // loop after nine cells.
    for (float y = -0.5f; y < kLast; y += kCell) {
      sendCorner(x, y);
      sendCorner(x, y + kCell);
      sendCorner(x + kCell, y + kCell);
      sendCorner(x + kCell, y);
    }
  }
  glEnd();
}

void drawSpherePatches(const GLuint* faceTextures, bool withBackFace) {
  auto face = [&](int k) {
    // Binding is not allowed between glBegin and glEnd, so each face is its own primitive.
    glBindTexture(GL_TEXTURE_2D, faceTextures[k]);
    drawSphereFacePatch();
  };
  glPushMatrix();
  face(1);
  if (withBackFace) {
    glPushMatrix();
    glRotatef(180.0f, 0.0f, 1.0f, 0.0f);
    face(5);
    glPopMatrix();
  }
  glPushMatrix();
  glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
  face(4);
  // Adds to the 90 degrees already applied, giving 270.
  glRotatef(180.0f, 1.0f, 0.0f, 0.0f);
  face(3);
  glPopMatrix();
  glPushMatrix();
  glRotatef(90.0f, 0.0f, 1.0f, 0.0f);
  face(0);
  glRotatef(180.0f, 0.0f, 1.0f, 0.0f);
  face(2);
  glPopMatrix();
  glPopMatrix();
}
