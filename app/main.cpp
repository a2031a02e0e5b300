// kelvorama: plays the show. The launcher asks for the resolution and the display mode, the
// render window runs the frame driver, and the frame driver loads and plays everything.
#include <cstdio>
#include <string>
#include <utility>

#include "app/capture_jobs.h"
#include "app/frame_driver.h"
#include "app/launcher.h"
#include "app/options.h"
#include "app/player.h"
#include "app/render_window.h"
#include "app/source_show.h"
#include "base/shared_state.h"

int main(int argc, char** argv) {
  Options options;
  std::string error;
  if (!parseOptions(argc, argv, options, &error)) {
    std::fprintf(stderr, "kelvorama: %s\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // Segmented captures and joins start other processes and render nothing here.
  if (options.joinParts > 0) return runCaptureJoin(options);
  if (options.jobs >= 0) return runCaptureJobs(options);
  traceOutput = options.trace;

  // A source that does not compile is reported as the compiler reports it, before any window.
  if (!options.editSource.empty()) {
    showc::CompiledShow show;
    if (!compileSourceShow(options.editSource, show, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    setSourceShow(std::move(show));
  }

  // The launcher leaves the resolution text and the two flags; without a display it is skipped
  // with the text empty and both flags 0, which starts 1024 x 768 windowed.
  LauncherState launcher;
  if (options.wantsLauncher()) {
    runLauncher(launcher);
    if (launcher.exitFlag == 1) return 0;
  }
  applyResolutionText(launcher.resolution, displayMode.width, displayMode.height);
  displayMode.fullscreen = launcher.fullscreen;
  if (options.width > 0) {
    displayMode.width = static_cast<unsigned>(options.width);
    displayMode.height = static_cast<unsigned>(options.height);
  }
  if (options.fullscreen >= 0) displayMode.fullscreen = options.fullscreen;
  if (!options.capture.empty()) displayMode.fullscreen = 0;

  if (!preparePlayer(options, &error)) {
    std::fprintf(stderr, "kelvorama: %s\n", error.c_str());
    return 1;
  }
  if (plannedCaptureFrames() > 0) options.frames = static_cast<long>(plannedCaptureFrames());
  configureShow(options);

  RenderWindow window;
  window.width = displayMode.width;
  window.height = displayMode.height;
  window.colourDepth = displayMode.colourDepth;
  window.fullscreen = displayMode.fullscreen;
  return runRenderWindows(window, frameDriver);
}
