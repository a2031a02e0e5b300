#include "app/render_window.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/player.h"
#include "base/gl.h"
#include "platform/platform.h"

namespace {
int32_t g_runFlag = 0;
int32_t g_fullscreenRequest = 0;
EndShowHook g_endShowHook = nullptr;
StopShowHook g_stopShowHook = nullptr;

// Pumps one window until it ends. While visible every pass over an empty queue paints a frame;
// minimised, it blocks for the next event.
void pump(RenderWindow& window, FrameFn frame) {
  for (;;) {
    int w = 0, h = 0;
    const platform::Event event = platform::pollEvent(window.visible == 0, &w, &h);
    switch (event) {
      case platform::Event::Quit:
        stopIfAsked();
        g_runFlag = 0;
        return;
      case platform::Event::ToggleDisplayMode:
        g_fullscreenRequest = g_fullscreenRequest != 1 ? 1 : 0;
        return;
      case platform::Event::Minimised:
        window.visible = 0;
        continue;
      case platform::Event::Restored:
        window.visible = 1;
        continue;
      case platform::Event::Resized:
        window.visible = 1;
        reshape(w, h);
        continue;
      case platform::Event::None:
        break;
    }
    if (window.visible == 0) continue;
    // Paint. Escape ends the run after this frame; the frame driver itself exits at once.
    const bool quit = platform::escapeDown();
    if (quit) g_runFlag = 0;
    frame();
    platform::swapBuffers();
    if (quit) return;
  }
}
}  // namespace

void reshape(int width, int height) {
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Height 0 is divided as 1, which avoids a division by zero; 1024 by 768 gives an aspect of
  // about 1.33.
  gluPerspective(60.0, static_cast<double>(width) / static_cast<double>(height > 0 ? height : 1), 0.01, 1000.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void applyFixedGlState() {
  glEnable(GL_TEXTURE_2D);
  glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
  glClearDepth(100.0);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_DEPTH_TEST);
  glShadeModel(GL_SMOOTH);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
  glEnable(GL_TEXTURE_2D);
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  glEnable(GL_NORMALIZE);
}

void setEndShowHook(EndShowHook hook) { g_endShowHook = hook; }

void endShow(int code) {
  // Must come before exit; the capture hook may itself end the process when finishing fails.
  if (g_endShowHook) g_endShowHook();
  std::fflush(stdout);
  std::exit(code);
}

void setStopShowHook(StopShowHook hook) { g_stopShowHook = hook; }

void stopShow(int signal) {
  int code = 128 + signal;
  if (g_stopShowHook) {
    code = g_stopShowHook(signal);
  } else {
    std::fprintf(stderr, "kelvorama: stopped by signal %d\n", signal);
  }
  std::fflush(stdout);
  std::exit(code);
}

void stopIfAsked() {
  if (const int signal = platform::stopSignal()) stopShow(signal);
}

int runRenderWindows(RenderWindow& window, FrameFn frame) {
  g_runFlag = 1;
  g_fullscreenRequest = window.fullscreen;
  bool first = true;
  int code = 0;
  while (g_runFlag == 1) {
    window.fullscreen = g_fullscreenRequest;
    platform::WindowConfig config;
    config.title = window.title;
    config.width = static_cast<int>(window.width);
    config.height = static_cast<int>(window.height);
    config.fullscreen = window.fullscreen == 1;
    const platform::CreateResult result = platform::createGlWindow(config);
    // The first window's failures end the run as they always have (exit 0); a window rebuilt by
    // the display-mode toggle that cannot be made ends a show that was playing: exit 1.
    if (result == platform::CreateResult::ModeSwitchFailed) {
      platform::messageBox("Error", "Mode Switch Failed.\nPlease restart the program!", true);
      std::exit(first ? 0 : 1);
    }
    if (result == platform::CreateResult::CreationFailed) {
      platform::messageBox("Error", "Error: Can't create a Window", true);
      g_runFlag = 0;
      code = first ? 0 : 1;
      break;
    }
    window.visible = 1;
    reshape(static_cast<int>(window.width), static_cast<int>(window.height));
    applyFixedGlState();
    if (first) {
      initialiseGlResources();
    } else if (result == platform::CreateResult::OkNewContext) {
      reloadGlResources();
    }
    first = false;
    platform::disableScreenSaver();
    pump(window, frame);
    // A rebuilt window keeps the GL context where the driver lets it, so everything loaded
    // stays valid; where it does not, the new context is filled again above.
    platform::destroyGlWindow(g_runFlag == 1);
  }
  platform::destroyGlWindow(false);
  return code;
}
