#include "app/player.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <filesystem>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "app/capture.h"
#include "app/capture_jobs.h"
#include "app/frame_readback.h"
#include "app/frame_driver.h"
#include "app/live_reload.h"
#include "app/load_steps.h"
#include "app/options.h"
#include "app/render_window.h"
#include "app/show_end.h"
#include "app/show_files.h"
#include "app/source_show.h"
#include "audio/capture_clock.h"
#include "audio/music_clock.h"
#include "audio/module_length.h"
#include "audio/music_player.h"
#include "base/gl.h"
#include "edit/session.h"
#include "base/shared_state.h"
#include "clips/clips.h"
#include "gpu/gl_extensions.h"
#include "gpu/programs.h"
#include "mesh/model_tables.h"
#include "platform/platform.h"
#include "project/assets.h"
#include "project/blank_texture.h"
#include "project/loader.h"
#include "project/tables.h"
#include "project/timeline.h"
#include "scene/particles.h"
#include "texgen/texgen.h"

namespace {
constexpr const char* kModulePath = kShowModulePath;
constexpr const char* kAssetListPath = "data/data.txt";
constexpr int kLivePrerollFps = 60;

ShowStreams g_streams;
// --edit: the show compiled from its source, loaded from memory.
showc::CompiledShow g_source;
bool g_fromSource = false;
// The compiled show that is loaded: g_source, then (edit mode) the session's, which a reload
// changes. A new GL context after a display-mode toggle is filled from it.
const showc::CompiledShow* g_loadedSource = &g_source;
std::string g_modulePath = kModulePath;
std::string g_projectSource = "the embedded project stream";
MusicOptions g_musicOptions;
LivePlayTime g_livePlayTime(musicPlayer);
// Capture only: the frame-counter clock and the writer, made once the options are known.
std::optional<CapturePlayTime> g_capturePlayTime;
std::optional<CaptureWriter> g_capture;
std::optional<FrameReadback> g_readback;
bool g_captureOverlap = true;
constexpr int kReadbackRing = 3;

int64_t g_plannedFrames = 0;  // capture: the frames up to the show's end (or --frames)

// Finds where the show ends from its clips and its module, before anything is loaded: a start
// at or past the end is refused, and a capture learns how many frames it draws.
bool planShowEnd(const Options& options, std::string* error) {
  // The real load reports a damaged stream; here the clips read so far are enough.
  loadProjectStream(g_streams.project.data(), g_streams.project.size(), nullptr);
  std::string why;
  const ShowEnd end =
      findShowEnd(timeline, g_modulePath.empty() ? -1.0 : moduleLengthSeconds(g_modulePath.c_str(), &why));
  const bool capture = !options.capture.empty();
  if (end.kind == ShowEnd::kNone) {
    if (!capture || options.frames > 0) return true;
    *error = "the show has no clips and no music, so nothing ends it: give --frames N";
    return false;
  }
  const int64_t frames = framesBeforeEnd(end, capture ? options.fps : 1000, options.fromSeconds);
  if (options.fromSeconds >= end.seconds || frames == 0) {
    char text[200];
    std::snprintf(text, sizeof text, "--from %g is past the show's end at %.1f s (%s)", options.fromSeconds, end.seconds,
                  showEndName(end));
    *error = text;
    return false;
  }
  if (!capture) return true;
  g_plannedFrames = options.frames > 0 ? std::min<int64_t>(options.frames, frames) : frames;
  std::fprintf(stderr, "capture: %lld frames at %d fps, from %.2f s%s%.2f s (%s)\n", static_cast<long long>(g_plannedFrames),
               options.fps, options.fromSeconds, g_plannedFrames < frames ? " (--frames) of a show ending at " : " to ",
               end.seconds, showEndName(end));
  return true;
}

[[noreturn]] void fatal(const std::string& message) {
  platform::messageBox("Error", message.c_str(), true);
  std::exit(1);
}

// Ends a capture whose frame could not be written: what was written is kept and named.
[[noreturn]] void captureFailed() {
  std::string message;
  g_capture->finish(&message);
  std::fprintf(stderr, "kelvorama: capture: %s\n", message.c_str());
  std::exit(1);
}

// Hands one read-back frame to the writer; a failure ends the capture with its message.
bool writeCapturedFrame(void*, const uint8_t* bgra) {
  std::string message;
  if (!g_capture->writeFrame(bgra, static_cast<int>(displayMode.width), static_cast<int>(displayMode.height),
                             &message)) {
    captureFailed();
  }
  return true;
}

// A stop signal during a capture: the files are finished with the frames written so far.
int stopCapture(int signal) {
  std::string message;
  if (g_readback) g_readback->drain(writeCapturedFrame, nullptr);
  if (!g_capture->finish(&message)) {
    std::fprintf(stderr, "kelvorama: capture: %s\n", message.c_str());
    return 1;
  }
  const long long frames = static_cast<long long>(g_capture->framesWritten());
  if (g_capture->keptPath().empty()) {
    std::fprintf(stderr, "capture: stopped by signal after %lld frames; nothing was written\n", frames);
  } else {
    std::fprintf(stderr, "capture: stopped by signal after %lld frames; %s holds %lld frames\n", frames,
                 g_capture->keptPath().c_str(), static_cast<long long>(g_capture->framesKept()));
  }
  return 128 + signal;
}

// Render target 1 is the corner square's copy; the others hold the letterbox or 512 x 512 faces.
int renderTargetSide(int i) { return i == 1 ? 256 : 512; }

void resetRenderTargets(uint32_t mask) {
  for (int i = 1; i < kRenderTargetCount; ++i) {
    if (!(mask & (1u << i))) continue;
    glDeleteTextures(1, &renderTargets[i]);
    renderTargets[i] = makeBlankTexture(renderTargetSide(i));
  }
}
// Edit mode (--edit, live): the session's transport is the clock, and its key handling and
// overlay run around every frame. The compiled show moves into the session once it is loaded.
void wireEditMode(const Options& options) {
  edit::Session& s = edit::session();
  s.source = options.editSource;
  s.hooks.preroll = [](int64_t ms) { drawPreroll(0, kLivePrerollFps, ms, true); };
  s.message = g_source.warnings.empty() ? "compiled " + sourceMainFile(options.editSource) : g_source.warnings.front();
  setPlayTimeSource(&s.transport);
  LoadSteps& steps = loadSteps();
  steps.frameStart = [] {
    edit::Session& session = edit::session();
    if (!session.started) {
      session.show = std::move(g_source);
      g_loadedSource = &session.show;
      edit::MusicCalls music;
      music.playTimeMs = [] { return playTimeMs(musicPlayer.songHandle); };
      music.seek = [](double seconds) { seekSong(musicPlayer.songHandle, seconds); };
      music.pause = [](bool paused) { setSongPaused(musicPlayer.songHandle, paused); };
      music.nowMs = platform::monotonicMs;
      edit::start(session, music, g_musicOptions.avOffsetMs);
      platform::clearKeyPresses();  // keys pressed during the load
      startLiveReload(sourceMainFile(session.source));
    }
    liveReloadFrame();
    edit::frameStart(session);
  };
  steps.frameDrawn = [] {
    edit::frameDrawn(edit::session(), static_cast<int>(displayMode.width), static_cast<int>(displayMode.height));
  };
}
}  // namespace

int64_t plannedCaptureFrames() { return g_plannedFrames; }

namespace {
void makeGlTargets() {
  modelList[0] = glGenLists(80);
  renderTargets[1] = makeBlankTexture(256);
  renderTargets[2] = makeBlankTexture(512);
  renderTargets[3] = makeBlankTexture(512);
  for (int i = 10; i <= 14; ++i) renderTargets[i] = makeBlankTexture(512);
  for (int i = 4; i <= 9; ++i) renderTargets[i] = makeBlankTexture(512);
}

void requireGlsl() {
  if (loadGlExtensions() != 1) {
    std::fprintf(stderr, "kelvorama: this OpenGL driver lacks GLSL shader support; the show cannot be drawn\n");
    std::exit(1);
  }
}
}  // namespace

void initialiseGlResources() {
  makeGlTargets();
  startMusic(musicPlayer, g_musicOptions);
  requireGlsl();
}

void reloadGlResources() {
  makeGlTargets();
  requireGlsl();
  if (!showLoaded()) return;  // the first frame's load makes the rest
  lightDefaults();
  LoadSteps& steps = loadSteps();
  steps.buildTexOpPrograms();
  steps.loadAssets();
  steps.buildMaterialPrograms();
}

void setCaptureOverlap(bool overlap) { g_captureOverlap = overlap; }

void setSourceShow(showc::CompiledShow&& show) {
  g_source = std::move(show);
  g_fromSource = true;
}

bool preparePlayer(Options& options, std::string* error) {
  if (!options.capture.empty()) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  if (!platform::initVideo(error)) {
    *error = "cannot open a video driver: " + *error;
    return false;
  }
  // A capture is headless at a fixed size: the display-mode toggle has nothing to switch there,
  // and a rebuilt window could take the read-back buffers with its context.
  if (options.capture.empty()) {
    platform::installToggleSignal();
  } else {
    std::signal(SIGUSR1, SIG_IGN);
  }
  platform::installStopSignals();
  setAssetLoadCheck(stopIfAsked);

  // The capture goes where the user pointed, relative to where the player was started.
  const std::string captureOut = options.capture.empty() ? "" : std::filesystem::absolute(options.capture).string();
  if (g_fromSource) {
    g_streams = sourceStreams(g_source);
    g_projectSource = sourceMainFile(options.editSource);
    g_modulePath = sourceModulePath(g_source);
    setLoadingPicturePath(g_source.loadingPath);  // a painted loading picture is not painted here: white
  } else if (options.showDir.empty()) {
    g_streams = embeddedShow();
  } else {
    if (!readShowStreams(options.showDir, g_streams, error)) return false;
    g_projectSource = options.showDir + "/project.words";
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
      fatal(g_projectSource + ": " + message);
    reserveParticleScratch();
  };
  g_steps.buildTexOpPrograms = [] { buildTexOpPrograms(); };
  g_steps.loadAssets = [] {
    if (g_fromSource) {
      loadSourceAssets(*g_loadedSource);
      return;
    }
    std::string message;
    const ModelTableView models{g_streams.modelTable.data(), g_streams.modelTable.size(), g_streams.modelCount};
    if (!loadAssets(kAssetListPath, models, &message)) fatal(message);
  };
  g_steps.loadSong = [] {
    if (g_modulePath.empty()) {
      std::fprintf(stderr, "music: the show names no module; it plays on a silent clock\n");
      musicPlayer.songHandle = 0;
      return;
    }
    musicPlayer.songHandle = loadSong(g_modulePath.c_str());
  };
  g_steps.buildMaterialPrograms = [] { buildMaterialPrograms(); };
  g_steps.playSong = [] { playSong(musicPlayer.songHandle); };
  g_steps.presentLoadingScreen = [] { platform::swapBuffers(); };
  g_steps.resetRenderTargets = resetRenderTargets;
  g_steps.frameStart = [] {};
  g_steps.frameDrawn = [] {};
  g_steps.frameDone = [] {};

  g_musicOptions.avOffsetMs = options.avOffsetMs;
  g_musicOptions.fromSeconds = options.fromSeconds;
  g_musicOptions.output = !options.mute && options.capture.empty();
  setShowEndHandler([] { endShow(0); });
  if ((!options.capture.empty() || options.fromSeconds > 0) && !planShowEnd(options, error)) return false;
  if (options.capture.empty()) {
    setPlayTimeSource(&g_livePlayTime);
    // Live frames come at about the display's rate; the pre-roll takes them 60 a second.
    g_steps.preroll = [] { drawPreroll(0, kLivePrerollFps, captureStartMs(g_musicOptions.fromSeconds)); };
    if (g_fromSource) wireEditMode(options);
    return true;
  }

  // A --jobs parent's count pipe stays with this process, not with the encoder it starts.
  if (options.reportFd >= 0 && ::fcntl(options.reportFd, F_SETFD, FD_CLOEXEC) != 0) {
    *error = "--report-fd " + std::to_string(options.reportFd) + " is not an open file descriptor";
    return false;
  }
  // A segment renders its own frames of the whole range with the whole range's clock.
  FrameRange range;
  std::string out = captureOut;
  if (options.segment > 0) {
    const int64_t total = g_plannedFrames;
    range = segmentRange(total, options.segments, options.segment);
    if (range.end <= range.first) {
      *error = "segment " + std::to_string(options.segment) + " of " + std::to_string(options.segments) +
               " holds no frames (the capture has " + std::to_string(total) + ")";
      return false;
    }
    g_plannedFrames = range.end - range.first;  // this run's frames
    out = partPath(captureOut, options.segment);
  }

  // Capture: the clock is the frame counter and every finished frame goes to the writer.
  g_capturePlayTime.emplace(options.fps, options.fromSeconds);
  g_capturePlayTime->setFrame(range.first);
  g_steps.preroll = [fps = options.fps, first = range.first] {
    drawPreroll(first, fps, captureStartMs(g_musicOptions.fromSeconds));
  };
  setPlayTimeSource(&*g_capturePlayTime);
  g_capture.emplace();
  CaptureSettings settings;
  settings.out = out;
  settings.width = static_cast<int>(displayMode.width);
  settings.height = static_cast<int>(displayMode.height);
  settings.fps = options.fps;
  settings.totalFrames = g_plannedFrames;
  // A segment's part carries no audio: the join renders it once for the whole range.
  settings.modulePath = options.segment > 0 ? "" : g_modulePath;
  settings.fromSeconds = options.fromSeconds;
  settings.firstFrame = range.first;
  settings.reportFd = options.reportFd;
  settings.progress = options.reportFd < 0;
  settings.overlap = g_captureOverlap;
  settings.lossless = options.lossless;
  if (!g_capture->open(settings, error)) return false;
  g_steps.frameDone = [] {
    // The read-back buffers are made with the first frame, once the context exists.
    if (!g_readback) {
      g_readback.emplace();
      std::string message;
      if (!g_readback->open(static_cast<int>(displayMode.width), static_cast<int>(displayMode.height),
                            g_captureOverlap ? kReadbackRing : 0, &message)) {
        std::fprintf(stderr, "kelvorama: capture: %s\n", message.c_str());
        std::exit(1);
      }
    }
    g_readback->read(writeCapturedFrame, nullptr);
    g_capturePlayTime->advance();
  };
  setStopShowHook(stopCapture);
  setEndShowHook([] {
    std::string message;
    if (g_readback) g_readback->drain(writeCapturedFrame, nullptr);
    if (!g_capture->finish(&message)) {
      std::fprintf(stderr, "kelvorama: capture: %s\n", message.c_str());
      std::exit(1);
    }
  });
  return true;
}
