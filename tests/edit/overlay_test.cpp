// The overlay leaves the GL state as it found it: what the show set before it is what the next
// frame finds.
#include <gtest/gtest.h>

#include <cstring>

#include "base/gl.h"
#include "edit/overlay.h"
#include "platform/platform.h"
#include "project/blank_texture.h"
#include "tests/support/gl_test_context.h"

namespace {

// Snapshot of the GL state the test compares. The fields are checked one at a time, so a failure
// names the state that changed and padding after the GLboolean members never enters a comparison.
struct State {
  GLint viewport[4], matrixMode, blendSrc, blendDst, texture, listBase, unpackAlignment;
  GLfloat colour[4], projection[16], modelview[16];
  GLboolean blend, depth, lighting, fog, texturing, colourMask[4];
};

// Only queries GL, so taking a snapshot does not disturb what the next one sees. It needs a
// current context, and each array must hold as many values as its query writes: 4 for the
// viewport, 16 for a matrix.
State read() {
  State s{};
  glGetIntegerv(GL_VIEWPORT, s.viewport);
  glGetIntegerv(GL_MATRIX_MODE, &s.matrixMode);
  glGetIntegerv(GL_BLEND_SRC, &s.blendSrc);
  glGetIntegerv(GL_BLEND_DST, &s.blendDst);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture);
  glGetIntegerv(GL_LIST_BASE, &s.listBase);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &s.unpackAlignment);
  glGetFloatv(GL_CURRENT_COLOR, s.colour);
  glGetFloatv(GL_PROJECTION_MATRIX, s.projection);
  glGetFloatv(GL_MODELVIEW_MATRIX, s.modelview);
  s.blend = glIsEnabled(GL_BLEND);
  s.depth = glIsEnabled(GL_DEPTH_TEST);
  s.lighting = glIsEnabled(GL_LIGHTING);
  s.fog = glIsEnabled(GL_FOG);
  s.texturing = glIsEnabled(GL_TEXTURE_2D);
  glGetBooleanv(GL_COLOR_WRITEMASK, s.colourMask);
  return s;
}

TEST(Overlay, PutsBackEveryStateItTouches) {
  KELVO_REQUIRE_GL(200, 150);
  // A show's state, deliberately unlike what the overlay draws with.
  glViewport(10, 20, 50, 40);
  // Both matrices get non-identity values, and the mode is left at GL_MODELVIEW, so a projection
  // matrix or matrix mode left behind by the overlay shows up.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-1, 1, -1, 1, 1, 10);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(1.0f, 2.0f, -3.0f);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LIGHTING);
  glEnable(GL_FOG);
  glEnable(GL_TEXTURE_2D);
  const GLuint texture = makeBlankTexture(4);
  glBindTexture(GL_TEXTURE_2D, texture);
  // Alternating channels make a mask reset to all true differ from this one.
  glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
  glColor4f(0.2f, 0.3f, 0.4f, 0.5f);
  // The list base and unpack alignment differ from GL's defaults of 0 and 4, so resetting to
  // defaults instead of restoring fails too.
  glListBase(7);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
  // Taken after the last setup call; a state set later would count as the overlay's change.
  const State before = read();

  edit::Overlay overlay;
  edit::OverlayText text;
  text.add("00:12.345  position %.6f", 0.0123);
  text.add("paused");
  overlay.draw(text, 200, 150);
  const State after = read();

  EXPECT_EQ(0, std::memcmp(before.viewport, after.viewport, sizeof before.viewport));
  EXPECT_EQ(before.matrixMode, after.matrixMode);
  EXPECT_EQ(before.blendSrc, after.blendSrc);
  EXPECT_EQ(before.blendDst, after.blendDst);
  EXPECT_EQ(before.texture, after.texture);
  EXPECT_EQ(before.listBase, after.listBase);
  EXPECT_EQ(before.unpackAlignment, after.unpackAlignment);
  // Floats are compared byte for byte, so the values must come back exactly, without rounding.
  EXPECT_EQ(0, std::memcmp(before.colour, after.colour, sizeof before.colour));
  EXPECT_EQ(0, std::memcmp(before.projection, after.projection, sizeof before.projection));
  EXPECT_EQ(0, std::memcmp(before.modelview, after.modelview, sizeof before.modelview));
  EXPECT_EQ(before.blend, after.blend);
  EXPECT_EQ(before.depth, after.depth);
  EXPECT_EQ(before.lighting, after.lighting);
  EXPECT_EQ(before.fog, after.fog);
  EXPECT_EQ(before.texturing, after.texturing);
  EXPECT_EQ(0, std::memcmp(before.colourMask, after.colourMask, sizeof before.colourMask));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const edit::PixelRect panel = overlay.panel();
  EXPECT_EQ(panel.x, 0);
  // The panel's top edge meets the window height passed to draw, with y counted upwards.
  EXPECT_EQ(panel.y + panel.height, 150);
  EXPECT_EQ(panel.height, 2 * edit::Overlay::kLineHeight + 2 * edit::Overlay::kMargin);
  // Deleting a bound texture resets its binding to 0, so this has to follow the second snapshot.
  glDeleteTextures(1, &texture);
  // The context goes with its rasteriser threads before the process ends, so the leak check at
  // exit does not stop threads that are still starting.
  platform::destroyGlWindow();
}

}  // namespace
