// Edit-mode benchmark: the player in edit mode on the default show's source at 1024 x 768,
// headless, with frames timed to the end of their drawing (glFinish).
//   edit_bench SHOW_SOURCE [--json FILE]
// Figures, each measured in this run:
//  - overlay: a cleared frame with the overlay (text composed, panel and text drawn) finished
//    with glFinish, less a cleared frame alone, against the 0.5 ms budget and against 1/60 s; the
//    median show frames with and without it are shown beside it (their difference is noise);
//  - seek: from the key (a 10 s seek, Shift+Right) or the jump (100 s) to the end of the next
//    frame, against a frame with no seek at the same place: the pre-roll and the exact music seek.
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/frame_driver.h"
#include "app/options.h"
#include "app/player.h"
#include "app/render_window.h"
#include "app/source_show.h"
#include "base/shared_state.h"
#include "edit/session.h"
#include "platform/platform.h"

namespace {
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double timedFrame() {
  const auto t0 = Clock::now();
  frameDriver();
  glFinish();
  const double ms = msSince(t0);
  platform::swapBuffers();
  return ms;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// The median of n frames held at the current time.
double heldFrames(int n) {
  std::vector<double> times;
  for (int i = 0; i < n; ++i) times.push_back(timedFrame());
  return median(times);
}

// The median cost of a jump from `fromMs` by `byMs`: the jump plus the frame after it, against
// the frame at the target drawn again without a jump.
struct SeekFigures {
  double withSeekMs, plainMs;
};
SeekFigures seekCost(edit::Session& s, int64_t fromMs, int64_t byMs, bool byKey, int repeats) {
  std::vector<double> with, plain;
  for (int r = 0; r < repeats; ++r) {
    edit::seekTo(s, fromMs);
    timedFrame();
    const auto t0 = Clock::now();
    if (byKey) {
      edit::handleKey(s, platform::KeyPress{platform::Key::Right, true});
    } else {
      edit::seekTo(s, fromMs + byMs);
    }
    frameDriver();
    glFinish();
    with.push_back(msSince(t0));
    platform::swapBuffers();
    plain.push_back(timedFrame());
  }
  return {median(with), median(plain)};
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: edit_bench SHOW_SOURCE [--json FILE]\n");
    return 2;
  }
  const std::string source = argv[1];
  const std::string json = argc >= 4 && std::string(argv[2]) == "--json" ? argv[3] : "";
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  std::vector<std::string> args = {"kelvorama", "--edit", source, "--resolution", "1024x768", "--mute"};
  std::vector<char*> av;
  for (std::string& a : args) av.push_back(a.data());
  Options options;
  std::string error;
  showc::CompiledShow show;
  if (!parseOptions(static_cast<int>(av.size()), av.data(), options, &error) ||
      !compileSourceShow(source, show, &error)) {
    std::fprintf(stderr, "edit_bench: %s\n", error.c_str());
    return 1;
  }
  setSourceShow(std::move(show));
  displayMode.width = 1024;
  displayMode.height = 768;
  if (!preparePlayer(options, &error)) {
    std::fprintf(stderr, "edit_bench: %s\n", error.c_str());
    return 1;
  }
  configureShow(options);
  platform::WindowConfig config;
  config.width = 1024;
  config.height = 768;
  config.hidden = true;
  if (platform::createGlWindow(config) != platform::CreateResult::Ok) {
    std::fprintf(stderr, "edit_bench: no GL window\n");
    return 1;
  }
  reshape(1024, 768);
  applyFixedGlState();
  initialiseGlResources();
  frameDriver();  // the load
  platform::swapBuffers();
  edit::Session& s = edit::session();
  timedFrame();  // starts the session

  // Overlay: the picture held at 40 s; the overlay drawn on a finished frame again and again,
  // each draw finished (glFinish), against glFinish alone.
  edit::seekTo(s, 40000);
  s.transport.togglePause();
  s.overlay.visible = true;
  constexpr int kDraws = 200;
  const double on = heldFrames(20);
  s.overlay.visible = false;
  const double off = heldFrames(20);
  s.overlay.visible = true;
  // On a cleared frame both sides flush one scene, so the difference is the overlay's own work.
  std::vector<double> drawMs, idleMs;
  for (int round = 0; round < 5; ++round) {
    auto t0 = Clock::now();
    for (int i = 0; i < kDraws; ++i) {
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      edit::frameDrawn(s, 1024, 768);
      glFinish();
    }
    drawMs.push_back(msSince(t0) / kDraws);
    t0 = Clock::now();
    for (int i = 0; i < kDraws; ++i) {
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      glFinish();
    }
    idleMs.push_back(msSince(t0) / kDraws);
  }
  platform::swapBuffers();
  const double overlayMs = median(drawMs) - median(idleMs);
  constexpr int kRepeats = 7;
  const SeekFigures ten = seekCost(s, 20000, 10000, true, kRepeats);
  const SeekFigures hundred = seekCost(s, 20000, 100000, false, kRepeats);

  std::printf("edit      overlay per frame / 0.5 ms budget        %.3f  (%.3f ms; median frame %.2f ms with, %.2f without)\n",
              overlayMs / 0.5, overlayMs, on, off);
  std::printf("edit      overlay per frame / (1/60 s)             %.4f\n", overlayMs / (1000.0 / 60.0));
  std::printf("edit      10 s seek: key to next frame / plain frame  %.2f  (%.1f ms vs %.1f ms)\n",
              ten.withSeekMs / ten.plainMs, ten.withSeekMs, ten.plainMs);
  std::printf("edit      100 s seek: jump to next frame / plain frame %.2f  (%.1f ms vs %.1f ms)\n",
              hundred.withSeekMs / hundred.plainMs, hundred.withSeekMs, hundred.plainMs);
  if (!json.empty()) {
    if (std::FILE* f = std::fopen(json.c_str(), "w")) {
      std::fprintf(f,
                   "{\"overlay_ms\": %.4f, \"overlay_per_budget\": %.4f, \"frame_with_overlay_ms\": %.4f, "
                   "\"frame_without_overlay_ms\": %.4f, \"seek10_ms\": %.3f, \"seek10_plain_frame_ms\": %.3f, "
                   "\"seek100_ms\": %.3f, \"seek100_plain_frame_ms\": %.3f}\n",
                   overlayMs, overlayMs / 0.5, on, off, ten.withSeekMs, ten.plainMs, hundred.withSeekMs,
                   hundred.plainMs);
      std::fclose(f);
    }
  }
  std::fflush(stdout);
  std::_Exit(0);
}
