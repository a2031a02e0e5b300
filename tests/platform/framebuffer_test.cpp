// The window's framebuffer has no alpha bits, so a blend that reads the destination alpha sees 1
// whatever alpha was cleared or drawn before, and read-backs give alpha 255.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/gl.h"
#include "platform/platform.h"
#include "tests/support/gl_test_context.h"

namespace {

// A white quad over the whole viewport with the given blend factors, over a clear of
// (0.2, 0.4, 0.6) with alpha clearAlpha; returns the centre pixel (RGBA).
std::vector<unsigned char> blendOverClear(GLenum source, GLenum dest, float clearAlpha) {
  glClearColor(0.2f, 0.4f, 0.6f, clearAlpha);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(source, dest);
  glColor4f(1.0f, 1.0f, 1.0f, 0.25f);
  glBegin(GL_QUADS);
  glVertex2f(-1, -1);
  glVertex2f(1, -1);
  glVertex2f(1, 1);
  glVertex2f(-1, 1);
  glEnd();
  glDisable(GL_BLEND);
  return testgl::readPixels(8, 8, 1, 1);
}

TEST(Framebuffer, HasNoAlphaSoDestinationAlphaIsOne) {
  // The player's window as it makes it (the GL tests' shared context asks for alpha).
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  std::string error;
  ASSERT_TRUE(platform::initVideo(&error)) << error;
  platform::WindowConfig config;
  config.width = 16;
  config.height = 16;
  config.hidden = true;
  if (platform::createGlWindow(config) != platform::CreateResult::Ok) GTEST_SKIP() << "no GL context";
  glViewport(0, 0, 16, 16);
  GLint alphaBits = -1;
  glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
  EXPECT_EQ(alphaBits, 0);
  const struct {
    GLenum source, dest;
    unsigned char r, g, b;  // expected with destination alpha 1 (by hand from the blend equation)
  } cases[] = {
      {GL_DST_ALPHA, GL_ZERO, 255, 255, 255},            // 1 x white
      {GL_ONE_MINUS_DST_ALPHA, GL_ONE, 51, 102, 153},    // 0 x white + the clear colour
      {GL_SRC_ALPHA, GL_DST_ALPHA, 115, 166, 217},       // 0.25 x white + 1 x clear: 0.45, 0.65, 0.85
      {GL_SRC_ALPHA_SATURATE, GL_ZERO, 0, 0, 0},         // min(0.25, 1 - 1) = 0
  };
  for (float clearAlpha : {0.0f, 0.5f}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "blend " << c.source << "/" << c.dest << ", clear alpha " << clearAlpha);
      const std::vector<unsigned char> px = blendOverClear(c.source, c.dest, clearAlpha);
      EXPECT_NEAR(px[0], c.r, 1);
      EXPECT_NEAR(px[1], c.g, 1);
      EXPECT_NEAR(px[2], c.b, 1);
      EXPECT_EQ(px[3], 255);
    }
  }
  platform::destroyGlWindow();
}

}  // namespace
