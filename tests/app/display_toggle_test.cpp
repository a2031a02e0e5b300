// The display-mode toggle (SIGUSR1) rebuilds the window several times during a run, and the show
// goes on drawing with what it loaded: in the kept context where the driver lets it move to the
// new window, else in a new context that is filled again.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "app/frame_driver.h"
#include "app/load_steps.h"
#include "app/render_window.h"
#include "base/gl.h"
#include "platform/platform.h"
#include "project/blank_texture.h"

namespace {

constexpr int kToggles = 3;
int g_frames = 0;
int g_loads = 0;          // runs of the asset step: the first load, then one per new context
int g_windows = 0;        // windows built, counted by the frames that see a new one
GLuint g_texture = 0;     // made by the asset step, filled with one colour
const GLubyte kColour[4] = {10, 200, 30, 255};

void makeTexture() {
  ++g_loads;
  g_texture = makeBlankTexture(4);
  GLubyte pixels[4 * 4 * 4];
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 4; ++c) pixels[i * 4 + c] = kColour[c];
  glBindTexture(GL_TEXTURE_2D, g_texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
}

// Three frames a window: the third asks for the toggle; after the last window's third frame the
// run reports what it saw.
void toggleFrame() {
  frameDriver();
  ++g_frames;
  if (g_frames % 3 == 1) ++g_windows;
  if (g_frames % 3 != 0) return;
  if (g_windows <= kToggles) {
    std::raise(SIGUSR1);
    return;
  }
  GLubyte texel[4 * 4 * 4] = {};
  glBindTexture(GL_TEXTURE_2D, g_texture);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  GLubyte drawn[4] = {};
  glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, drawn);
  const bool texelRight = texel[0] == kColour[0] && texel[1] == kColour[1] && texel[2] == kColour[2];
  std::fprintf(stderr, "windows %d, loads %d, texture %s, clear %s\n", g_windows, g_loads,
               texelRight ? "kept" : "lost", drawn[1] == 255 && drawn[0] == 0 ? "drawn" : "not drawn");
  std::_Exit(texelRight && drawn[1] == 255 ? 0 : 3);
}

void runWithToggles(bool keepLibrary) {
  std::string error;
  if (!platform::initVideo(&error)) {
    std::fprintf(stderr, "no video: %s\n", error.c_str());
    std::_Exit(4);
  }
  if (!keepLibrary) platform::releaseGlLibraryHold();
  platform::installToggleSignal();
  LoadSteps& steps = loadSteps();
  const auto nothing = [] {};
  steps.resetTables = steps.loadProject = steps.buildTexOpPrograms = nothing;
  steps.loadSong = steps.buildMaterialPrograms = steps.playSong = nothing;
  steps.presentLoadingScreen = steps.frameDone = nothing;
  steps.loadAssets = makeTexture;
  RenderWindow window;
  window.width = 32;
  window.height = 24;
  std::exit(10 + runRenderWindows(window, toggleFrame));  // the run ended some other way
}

TEST(DisplayToggle, KeptContextKeepsWhatWasLoaded) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(runWithToggles(true), ::testing::ExitedWithCode(0), "windows 4, loads 1, texture kept, clear drawn");
}

TEST(DisplayToggle, NewContextIsFilledAgain) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(runWithToggles(false), ::testing::ExitedWithCode(0), "windows 4, loads 4, texture kept, clear drawn");
}

}  // namespace
