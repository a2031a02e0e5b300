#include "app/frame_driver.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/load_steps.h"
#include "app/options.h"
#include "app/render_window.h"
#include "audio/music_clock.h"
#include "clips/clips.h"
#include "base/gl.h"
#include "base/shared_state.h"
#include "platform/platform.h"
#include "project/image_file.h"
#include "project/timeline.h"

namespace {
bool g_loaded = false;  // the first-frame flag
GLuint g_loadingTexture = 0;
long g_framesLeft = -1;
LoadSteps g_steps;
std::string g_loadingPicturePath = "data/loading.png";
}  // namespace

LoadSteps& loadSteps() { return g_steps; }

void setLoadingPicturePath(const std::string& path) { g_loadingPicturePath = path; }

void configureShow(const Options& options) { g_framesLeft = options.frames; }

bool showLoaded() { return g_loaded; }

void standardProjection(unsigned width, unsigned height) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // At 1024 x 768 this is 1126.4, an aspect of about 1.467 instead of 1.333.
  const float aspectWidth = static_cast<float>(width * 1.1);
  gluPerspective(40.0, static_cast<double>(aspectWidth) / static_cast<double>(height ? height : 1), 0.01, 1000.0);
  glMatrixMode(GL_MODELVIEW);
}

void lightDefaults() {
  const GLfloat ambient[] = {0.0f, 0.0f, 0.0f, 1.0f};
  const GLfloat diffuse[] = {1.0f, 1.0f, 1.0f, 0.2f};
  const GLfloat specular[] = {1.0f, 1.0f, 1.0f, 0.0f};
  const GLfloat position[] = {20.0f, 20.0f, 20.0f, 1.0f};
  glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
  // OpenGL transforms the position by the modelview matrix current at this call and keeps the
  // result, so later matrix changes do not move the light.
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_FALSE);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  glEnable(GL_COLOR_MATERIAL);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
  glEnable(GL_LIGHTING);
}

void loadingScreen(unsigned loadingTexture) {
  glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glLoadIdentity();
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glMatrixMode(GL_MODELVIEW);
  glDisable(GL_LIGHTING);
  glDisable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  glColor3f(1.0f, 1.0f, 1.0f);
  glBindTexture(GL_TEXTURE_2D, loadingTexture);
  glLoadIdentity();
  glPushMatrix();
  glLoadIdentity();
  glBegin(GL_QUADS);
  glNormal3f(0.0f, 0.0f, 1.0f);
  glTexCoord2f(0.0f, 1.0f);
  // At depth 29 a 40 degree view reaches 29 * tan(20) = 10.56 up and down, and about 15.48
  // sideways at 4:3, so this quad just covers the screen.
  glVertex3f(-15.6f, -10.6f, -29.0f);
  glTexCoord2f(1.0f, 1.0f);
  glVertex3f(15.6f, -10.6f, -29.0f);
  glTexCoord2f(1.0f, 0.0f);
  glVertex3f(15.6f, 10.6f, -29.0f);
  glTexCoord2f(0.0f, 0.0f);
  glVertex3f(-15.6f, 10.6f, -29.0f);
  glEnd();
  glPopMatrix();
  loadSteps().presentLoadingScreen();
  glFlush();
}

namespace {
// The loading picture, or 0 (the screen is drawn white). A show may have none; a file that is
// there but refused is reported.
GLuint loadLoadingPicture() {
  if (g_loadingPicturePath.empty()) return 0;
  const char* path = g_loadingPicturePath.c_str();
  std::string why;
  const GLuint texture = loadImageTexture(path, &why);
  struct stat st {};
  if (texture == 0 && ::lstat(path, &st) == 0)
    std::fprintf(stderr, "%s: cannot load the image (%s); the loading screen is drawn white\n", path, why.c_str());
  return texture;
}

void firstFrameLoad() {
  g_loaded = true;
  platform::showCursor(false);
  lightDefaults();
  LoadSteps& steps = loadSteps();
  // A stop signal during the load is acted on between its steps (and, inside the asset load,
  // between textures and between models), not after the whole load.
  steps.resetTables();
  g_loadingTexture = loadLoadingPicture();
  loadingScreen(g_loadingTexture);
  for (auto step : {&LoadSteps::loadProject, &LoadSteps::buildTexOpPrograms, &LoadSteps::loadAssets,
                    &LoadSteps::loadSong, &LoadSteps::buildMaterialPrograms, &LoadSteps::preroll,
                    &LoadSteps::playSong}) {
    stopIfAsked();
    if (steps.*step) (steps.*step)();  // a step left empty (tests) does nothing
  }
}

// A fixed play time: the clock of a pre-roll frame.
class FixedPlayTime : public PlayTimeSource {
 public:
  int32_t ms = 0;
  int32_t playTimeMs() override { return ms; }
};
}  // namespace

void drawShowFrame() {
  standardProjection(displayMode.width, displayMode.height);
  glViewport(0, 0, static_cast<GLsizei>(displayMode.width), static_cast<GLsizei>(displayMode.height));
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glLoadIdentity();
  glDisable(GL_FOG);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  runTimeline();
}

int64_t prerollPlayTimeMs(int64_t frame, int k, int fps, int64_t fromMs) {
  const int64_t n = (frame - k) * 1000;
  const int64_t q = n / fps;
  return fromMs + (n % fps != 0 && n < 0 ? q - 1 : q);  // floor, also before the start
}

namespace {
// The clock of a run: frame n plays at fromMs + floor(n * 1000 / fps).
struct RunClock {
  int fps;
  int64_t fromMs;
  int64_t timeOf(int64_t n) const { return prerollPlayTimeMs(n, 0, fps, fromMs); }
  float positionOf(int64_t n) const {
    const int64_t ms = timeOf(n);
    return musicClockFor(static_cast<int32_t>(ms < INT32_MIN + 100 ? INT32_MIN + 100 : ms > INT32_MAX - 100 ? INT32_MAX - 100 : ms)) /
           ClockFactor;
  }
};

// The last frame in [lo, before) at which clip j runs (start < position <= end, as the timeline
// tests it), or lo - 1 when there is none. Positions grow with the frame, so a binary search finds
// the last frame not past the clip's end.
int64_t lastFrameRunning(const Clip& clip, const RunClock& clock, int64_t lo, int64_t before) {
  if (before <= lo || !(clock.positionOf(lo) <= clip.end)) return lo - 1;
  int64_t a = lo, b = before - 1;  // positionOf(a) <= end; find the largest such frame
  while (a < b) {
    const int64_t m = a + (b - a + 1) / 2;
    if (clock.positionOf(m) <= clip.end) a = m; else b = m - 1;
  }
  return clip.start < clock.positionOf(a) ? a : lo - 1;
}

// The frames of a pre-roll before frame `frame`: the kPrerollFrames before it, and for every
// render target its last earlier write, taken again with the kDependencyWindow frames before it
// (the state they leave) and with the writes it depends on in turn, so a grab taken seconds before
// is taken again. A writer running through a frame's window is covered by that window, so a clip
// that copies every frame adds no chain. Ascending, at most kMaxPrerollFrames; returns the count.
// writtenTargets gets the targets some earlier frame writes.
constexpr int kMaxPrerollFrames = 48;
constexpr int kDependencyWindow = 2;
int prerollFrames(int64_t frame, const RunClock& clock, int64_t out[kMaxPrerollFrames], uint32_t* writtenTargets) {
  int count = 0;
  auto add = [&](int64_t n) {
    for (int i = 0; i < count; ++i)
      if (out[i] == n) return false;
    if (count == kMaxPrerollFrames) return false;
    out[count++] = n;
    return true;
  };
  // Far enough back for a run from the start of the song, and its own pre-roll.
  const int64_t lo = -(clock.fromMs * clock.fps) / 1000 - kPrerollFrames - 1;
  *writtenTargets = 0;
  const int clipCount = timeline.clipCount < kMaxClips ? timeline.clipCount : kMaxClips;
  // Frames whose writes are still to be looked up, each with its window; every entry is a frame
  // added to the table, so the loop is bounded by it.
  struct Pending {
    int64_t at;
    int window;
  };
  Pending pending[kMaxPrerollFrames + 1];
  int pendingCount = 0;
  pending[pendingCount++] = {frame, kPrerollFrames};
  for (int i = 0; i < pendingCount; ++i) {
    const int64_t at = pending[i].at;
    const int window = pending[i].window;
    for (int k = window; k >= 1; --k) add(at - k);
    int64_t lastWrite[kRenderTargetCount];
    for (int64_t& w : lastWrite) w = lo - 1;
    for (int32_t j = 0; j < clipCount; ++j) {
      const uint32_t bits = clipWrittenTargets(j);
      if (!bits) continue;
      const int64_t n = lastFrameRunning(timeline.clips[j], clock, lo, at);
      if (n < lo) continue;
      *writtenTargets |= bits;
      for (int t = 0; t < kRenderTargetCount; ++t)
        if (bits & (1u << t) && n > lastWrite[t]) lastWrite[t] = n;
    }
    for (int t = 0; t < kRenderTargetCount; ++t) {
      const int64_t n = lastWrite[t];
      if (n < lo || n >= at - window) continue;  // none, or drawn in the window
      if (add(n) && pendingCount < kMaxPrerollFrames) pending[pendingCount++] = {n, kDependencyWindow};
    }
  }
  std::sort(out, out + count);
  return count;
}
}  // namespace

void drawPreroll(int64_t frame, int fps, int64_t fromMs, bool resetUnwritten) {
  const RunClock clock{fps, fromMs};
  int64_t frames[kMaxPrerollFrames];
  uint32_t written = 0;
  const int count = prerollFrames(frame, clock, frames, &written);
  // A target no earlier frame writes is blank in a run from the start.
  if (resetUnwritten && loadSteps().resetRenderTargets) loadSteps().resetRenderTargets(~written);
  PlayTimeSource* const source = playTimeSource();
  const ShowEndHandler endHandler = showEndHandler();
  const float clockValue = MusicClock;
  FixedPlayTime fixed;
  setPlayTimeSource(&fixed);
  setShowEndHandler([] {});
  for (int i = 0; i < count; ++i) {
    const int64_t ms = clock.timeOf(frames[i]);
    fixed.ms = static_cast<int32_t>(ms < INT32_MIN ? INT32_MIN : ms > INT32_MAX ? INT32_MAX : ms);
    drawShowFrame();
  }
  setShowEndHandler(endHandler);
  setPlayTimeSource(source);
  MusicClock = clockValue;
}

void frameDriver() {
  if (!g_loaded) {
    standardProjection(displayMode.width, displayMode.height);
    firstFrameLoad();
  }
  if (loadSteps().frameStart) loadSteps().frameStart();
  if (platform::escapeDown()) endShow(0);
  drawShowFrame();
  if (loadSteps().frameDrawn) loadSteps().frameDrawn();
  loadSteps().frameDone();
  if (g_framesLeft > 0 && --g_framesLeft == 0) endShow(0);
}
