/*
 * Keeps one hidden GL window for tests and reads pixels back from it. The last created size is
 * remembered, so asking for it again reuses the window, while another size replaces it. readPixels
 * needs that context to be current.
 */
#include "tests/support/gl_test_context.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include "platform/platform.h"

namespace testgl {
namespace {
int g_width = 0, g_height = 0;
}

bool ensureContext(int width, int height) {
  if (platform::hasGlWindow() && width == g_width && height == g_height) return true;
  // The final 0 keeps a driver already chosen in the environment; the variable has to be set
  // before initVideo starts video.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  std::string error;
  if (!platform::initVideo(&error)) {
    std::fprintf(stderr, "video: %s\n", error.c_str());
    return false;
  }
  platform::destroyGlWindow();
  platform::WindowConfig config;
  config.title = "test";
  config.width = width;
  config.height = height;
  config.hidden = true;
  config.alphaBits = 8;  // GL tests read back the alpha that shaders and texture operations write
  if (platform::createGlWindow(config) != platform::CreateResult::Ok) return false;
  g_width = width;
  g_height = height;
  glViewport(0, 0, width, height);
  return true;
}

std::vector<unsigned char> readPixels(int x, int y, int width, int height) {
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}
}  // namespace testgl
