#include "app/player.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/load_steps.h"
#include "app/options.h"
#include "app/render_window.h"
#include "app/show_files.h"
#include "base/gl.h"
#include "base/shared_state.h"
#include "clips/clips.h"
#include "gpu/gl_extensions.h"
#include "gpu/programs.h"
#include "mesh/model_tables.h"
#include "platform/platform.h"
#include "project/blank_texture.h"
#include "project/loader.h"
#include "project/tables.h"
#include "project/timeline.h"
#include "texgen/texgen.h"

namespace {
ShowStreams g_streams;

[[noreturn]] void fatal(const std::string& message) {
  platform::messageBox("Error", message.c_str(), true);
  std::exit(1);
}
}  // namespace

// Once per process, with the first window's context current: the model display-list block,
// the render targets, the music start-up and the shader entry points.
void initialiseGlResources() {
  modelList[0] = glGenLists(80);
  renderTargets[1] = makeBlankTexture(256);
  renderTargets[2] = makeBlankTexture(512);
  renderTargets[3] = makeBlankTexture(512);
  for (int i = 10; i <= 14; ++i) renderTargets[i] = makeBlankTexture(512);
  for (int i = 4; i <= 9; ++i) renderTargets[i] = makeBlankTexture(512);
  if (loadGlExtensions() != 1) {
    std::fprintf(stderr, "kelvorama: this OpenGL driver lacks GLSL shader support; the show cannot be drawn\n");
    std::exit(1);
  }
}

bool preparePlayer(const Options& options, std::string* error) {
  if (!options.capture.empty()) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  if (!platform::initVideo(error)) {
    *error = "cannot open a video driver: " + *error;
    return false;
  }
  platform::installToggleSignal();

  if (options.showDir.empty()) {
    g_streams = embeddedShow();
  } else {
    if (!readShowStreams(options.showDir, g_streams, error)) return false;
    if (chdir(options.showDir.c_str()) != 0) {
      *error = options.showDir + ": cannot change into the show folder";
      return false;
    }
  }

  setRenderClip(renderClip);
  LoadSteps& g_steps = loadSteps();
  g_steps.resetTables = [] {
    resetObjects();
    resetEmittersAttractorsAndCounts();
    resetLightsAndCameras();
  };
  g_steps.loadProject = [] {
    std::string message;
    if (!loadProjectStream(g_streams.project.data(), g_streams.project.size(), &message))
      fatal("The project stream is damaged: " + message);
  };
  g_steps.buildTexOpPrograms = [] { buildTexOpPrograms(); };
  g_steps.loadAssets = [] {};
  g_steps.loadSong = [] {};
  g_steps.buildMaterialPrograms = [] { buildMaterialPrograms(); };
  g_steps.playSong = [] {};
  g_steps.presentLoadingScreen = [] { platform::swapBuffers(); };
  g_steps.frameDone = [] {};
  return true;
}
