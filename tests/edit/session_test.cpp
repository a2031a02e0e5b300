// The edit session in the running player: a small show compiled from a source the test writes,
// keys sent as SDL events and read by the pump, frames drawn by the frame driver.
#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/frame_driver.h"
#include "app/options.h"
#include "app/player.h"
#include "app/render_window.h"
#include "app/source_show.h"
#include "audio/music_clock.h"
#include "audio/music_player.h"
#include "base/shared_state.h"
#include "edit/session.h"
#include "platform/platform.h"
#include "project/blank_texture.h"
#include "project/timeline.h"
#include "tests/audio/tiny_xm.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/scratch.h"

namespace {

constexpr int kW = 160, kH = 120;

// A ring turning ten turns a minute over a clear colour that changes at 3 s (the second clip
// start, for PageDown), ending at 100 s. The tiny module loops.
const char* const kShow = R"(music: tiny.xm
textures:
  - name: cells
    size: 6
    layers:
      - {op: cellular, target: 0, points: 12, seed: 0.3, scale: 2.5}
models:
  - name: ring
    ops:
      - torus(0, 32, 16, 3, 0.8)
      - projectUV(0, 1)
scenes:
  - name: spin
    objects:
      - name: ring
        model: ring
        passes: [{mode: texture, texture: cells}]
        rotY: {keys: [[0, 0], [1, 36000]]}
    views:
      - name: front
        camera: {distance: 12}
        light: {z: 10, y: 5}
timeline:
  - {type: clear, layer: 0, start: 0, end: 3s, mode: all, colour: [0.4, 0, 0]}
  - {type: clear, layer: 0, start: 3s, end: 100s, mode: all, colour: [0, 0.4, 0]}
  - {type: scene, layer: 1, start: 0, end: 100s, scene: spin, view: front, target: letterbox}
  - {type: end, layer: 9, start: 100s, end: 101s}
)";

std::string writeShow() {
  const std::string dir = testfs::scratchPath("edit-show");
  std::string cmd = "mkdir -p '" + dir + "'";
  if (std::system(cmd.c_str()) != 0) return "";
  std::ofstream(dir + "/show.yaml") << kShow;
  if (!tinyxm::write(dir + "/tiny.xm")) return "";
  return dir;
}

// Starts the player in edit mode on the test show and draws its first frame.
bool startPlayer(const std::string& dir, std::string* error) {
  std::vector<std::string> args = {"kelvorama", "--edit", dir, "--resolution", "160x120"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  static Options options;
  if (!parseOptions(static_cast<int>(argv.size()), argv.data(), options, error)) return false;
  showc::CompiledShow show;
  if (!compileSourceShow(dir, show, error)) return false;
  setSourceShow(std::move(show));
  displayMode.width = kW;
  displayMode.height = kH;
  if (!preparePlayer(options, error)) return false;
  configureShow(options);
  if (!testgl::ensureContext(kW, kH)) {
    *error = "no GL context";
    return false;
  }
  reshape(kW, kH);
  applyFixedGlState();
  initialiseGlResources();
  frameDriver();
  return true;
}

// A key press as the window system sends it, then the pump's pass over the queue.
void press(SDL_Keycode key, bool shift = false) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = key;
  e.key.keysym.mod = shift ? KMOD_LSHIFT : KMOD_NONE;
  SDL_PushEvent(&e);
  int w = 0, h = 0;
  while (platform::pollEvent(false, &w, &h) != platform::Event::None) {}
}

// One frame; its pixels (RGBA, bottom row first) before they are presented.
std::vector<unsigned char> frame() {
  frameDriver();
  std::vector<unsigned char> px = testgl::readPixels(0, 0, kW, kH);
  platform::swapBuffers();
  return px;
}

int32_t shownMs() { return edit::session().transport.playTimeMs(); }

class EditSession : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = writeShow();
    ASSERT_FALSE(dir_.empty());
    std::string error;
    if (!startPlayer(dir_, &error)) GTEST_SKIP() << error;
  }
  std::string dir_;
};

TEST_F(EditSession, PauseHoldsTheClockAndThePicture) {
  frame();
  press(SDLK_TAB);  // the overlay's frame times change from frame to frame
  press(SDLK_SPACE);
  const std::vector<unsigned char> first = frame();
  const int32_t held = shownMs();
  EXPECT_TRUE(edit::session().transport.paused());
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  const std::vector<unsigned char> second = frame();
  EXPECT_EQ(shownMs(), held);
  EXPECT_TRUE(first == second) << "a paused frame is drawn again at the same time";
  press(SDLK_SPACE);
  frame();
  EXPECT_FALSE(edit::session().transport.paused());
  EXPECT_GE(shownMs(), held);
}

// Reads a PNG written by the capture into RGB rows, top row first.
std::vector<unsigned char> readPngRgb(const std::string& path, int* w, int* h) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  *w = static_cast<int>(image.width);
  *h = static_cast<int>(image.height);
  return rgb;
}

// Shift+Right moves exactly 10 s, Left 1 s back; the frame drawn there is the frame a capture
// started at that time draws first.
TEST_F(EditSession, SeekLandsOnTheExactTimeAndDrawsWhatACaptureDrawsThere) {
  frame();
  press(SDLK_TAB);  // the capture draws no overlay
  press(SDLK_SPACE);
  frame();
  const int32_t start = shownMs();
  press(SDLK_RIGHT, true);
  frame();
  EXPECT_EQ(shownMs(), start + 10000);
  press(SDLK_LEFT);
  const std::vector<unsigned char> live = frame();
  const int32_t at = shownMs();
  EXPECT_EQ(at, start + 9000);
  EXPECT_EQ(playTimeSource()->playTimeMs(), at);

  const std::string out = testfs::scratchPath("capture-at-seek");
  char from[32];
  std::snprintf(from, sizeof from, "%.3f", at / 1000.0);
  const std::string cmd = std::string("'") + KELVO_PLAYER + "' --edit '" + dir_ + "' --capture '" + out +
                          "' --resolution 160x120 --frames 1 --from " + from + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  int w = 0, h = 0;
  const std::vector<unsigned char> captured = readPngRgb(out + "/000000.png", &w, &h);
  ASSERT_EQ(w, kW);
  ASSERT_EQ(h, kH);
  size_t differing = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      for (int c = 0; c < 3; ++c)
        if (live[(static_cast<size_t>(y) * kW + x) * 4 + c] != captured[(static_cast<size_t>(kH - 1 - y) * kW + x) * 3 + c])
          ++differing;
  EXPECT_EQ(differing, 0u) << "the live frame after the seek differs from the capture at " << from << " s";

  // Playing again, the music restarts on the shown time.
  press(SDLK_SPACE);
  frame();
  const int32_t heard = playTimeMs(musicPlayer.songHandle);
  EXPECT_GE(heard, at);
  EXPECT_LT(heard, at + 5000);
}

TEST_F(EditSession, PageKeysLandOnClipStarts) {
  frame();
  press(SDLK_SPACE);
  press(SDLK_PAGEDOWN);
  frame();
  const int32_t t = shownMs();
  // The second clear clip starts at 3 s: the first millisecond at which the timeline runs it.
  const Clip& clip = timeline.clips[1];
  EXPECT_GT(musicClockFor(t) / ClockFactor, clip.start);
  EXPECT_LE(musicClockFor(t - 1) / ClockFactor, clip.start);
  EXPECT_NEAR(t, 3000, 1);
  press(SDLK_PAGEDOWN);  // the end clip's start, where edit mode holds the picture
  frame();
  const int32_t end = shownMs();
  EXPECT_NEAR(end, 100000, 1);
  press(SDLK_PAGEDOWN);  // no later start: stays
  frame();
  EXPECT_EQ(shownMs(), end);
  press(SDLK_PAGEUP);
  frame();
  EXPECT_EQ(shownMs(), t);
  press(SDLK_PAGEUP);
  frame();
  EXPECT_EQ(shownMs(), 0);
  press(SDLK_RIGHT, true);
  press(SDLK_HOME);
  frame();
  EXPECT_EQ(shownMs(), 0);
}

// [ and ] at the playhead, L on; a playhead at the out point jumps back to the in point before
// the frame is drawn, and the music goes with it.
TEST_F(EditSession, LoopJumpsBackFromOutToIn) {
  frame();
  press(SDLK_SPACE);
  press(SDLK_HOME);
  press(SDLK_RIGHT);
  press(SDLK_LEFTBRACKET);
  press(SDLK_RIGHT);
  press(SDLK_RIGHTBRACKET);
  press(SDLK_l);
  frame();
  EXPECT_EQ(edit::session().transport.loopIn(), 1000);
  EXPECT_EQ(edit::session().transport.loopOut(), 2000);
  EXPECT_TRUE(edit::session().transport.loopOn());
  EXPECT_EQ(shownMs(), 1000);  // at the out point: back to the in point
  press(SDLK_RIGHT, true);
  frame();
  EXPECT_EQ(shownMs(), 1000);
  press(SDLK_SPACE);
  frame();
  const int32_t heard = playTimeMs(musicPlayer.songHandle);
  EXPECT_GE(heard, 1000);
  EXPECT_LT(heard, 2000 + 5000);
  press(SDLK_l);
  press(SDLK_RIGHT, true);
  frame();
  EXPECT_GE(shownMs(), 11000);  // off: no jump
}

// Keys read in one frame move the playhead one after the other, and the pre-roll is drawn once,
// for where they end, before that frame.
int g_prerolls = 0;
void (*g_playerPreroll)(int64_t) = nullptr;
TEST_F(EditSession, KeysOfOneFrameShareOnePreroll) {
  frame();
  press(SDLK_SPACE);
  frame();
  const int32_t start = shownMs();
  g_playerPreroll = edit::session().hooks.preroll;
  edit::session().hooks.preroll = [](int64_t ms) {
    ++g_prerolls;
    g_playerPreroll(ms);
  };
  for (int i = 0; i < 5; ++i) press(SDLK_RIGHT);
  press(SDLK_LEFT, true);
  frame();
  EXPECT_EQ(shownMs(), start + 5000 > 10000 ? start + 5000 - 10000 : 0);
  EXPECT_EQ(g_prerolls, 1);
  frame();
  EXPECT_EQ(g_prerolls, 1);  // none without a jump
}

TEST_F(EditSession, SpeedKeysHalveAndDoubleBetweenAnEighthAndOne) {
  frame();
  for (int i = 0; i < 5; ++i) press(SDLK_MINUS);
  frame();
  EXPECT_EQ(edit::session().transport.speedShift(), edit::kSlowestSpeedShift);
  press(SDLK_EQUALS);
  frame();
  EXPECT_EQ(edit::session().transport.speedShift(), edit::kSlowestSpeedShift - 1);
  for (int i = 0; i < 5; ++i) press(SDLK_EQUALS);
  frame();
  EXPECT_EQ(edit::session().transport.speedShift(), 0);
}

// The overlay is on at the start; Tab takes it away. With the picture held, the two frames
// differ only inside the overlay's panel, and there they differ.
TEST_F(EditSession, OverlayIsDrawnInItsPanelAndNowhereElse) {
  frame();
  press(SDLK_SPACE);
  EXPECT_TRUE(edit::session().overlay.visible);
  const std::vector<unsigned char> with = frame();
  const edit::PixelRect panel = edit::session().overlay.panel();
  press(SDLK_TAB);
  const std::vector<unsigned char> without = frame();
  EXPECT_FALSE(edit::session().overlay.visible);
  ASSERT_GT(panel.width, 0);
  ASSERT_GT(panel.height, 0);
  size_t inside = 0, outside = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const size_t i = (static_cast<size_t>(y) * kW + x) * 4;
      const bool differs = with[i] != without[i] || with[i + 1] != without[i + 1] || with[i + 2] != without[i + 2];
      const bool in = x >= panel.x && x < panel.x + panel.width && y >= panel.y && y < panel.y + panel.height;
      (in ? inside : outside) += differs ? 1 : 0;
    }
  }
  EXPECT_EQ(outside, 0u);
  EXPECT_GT(inside, static_cast<size_t>(panel.width * panel.height / 4));
  EXPECT_EQ(panel.y + panel.height, kH);  // the top left corner
  EXPECT_EQ(panel.x, 0);
}

struct State {
  GLint viewport[4], matrixMode, blendSrc, blendDst, texture, listBase, unpackAlignment;
  GLfloat colour[4], projection[16], modelview[16];
  GLboolean blend, depth, lighting, fog, texturing, colourMask[4];
};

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

// The overlay leaves the GL state as it found it: what the show set before it is what the next
// frame finds. (In the running player: a process that only made a context and drew one overlay
// upset the leak checker's thread stop at exit on llvmpipe.)
TEST_F(EditSession, OverlayPutsBackEveryStateItTouches) {
  frame();
  // A show's state, deliberately unlike what the overlay draws with.
  glViewport(10, 20, 50, 40);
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
  glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
  glColor4f(0.2f, 0.3f, 0.4f, 0.5f);
  glListBase(7);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
  const State before = read();

  edit::Overlay overlay;
  edit::OverlayText text;
  text.add("00:12.345  position %.6f", 0.0123);
  text.add("paused");
  overlay.draw(text, kW, kH);
  const State after = read();

  EXPECT_EQ(0, std::memcmp(before.viewport, after.viewport, sizeof before.viewport));
  EXPECT_EQ(before.matrixMode, after.matrixMode);
  EXPECT_EQ(before.blendSrc, after.blendSrc);
  EXPECT_EQ(before.blendDst, after.blendDst);
  EXPECT_EQ(before.texture, after.texture);
  EXPECT_EQ(before.listBase, after.listBase);
  EXPECT_EQ(before.unpackAlignment, after.unpackAlignment);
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
  EXPECT_EQ(panel.y + panel.height, kH);
  EXPECT_EQ(panel.height, 2 * edit::Overlay::kLineHeight + 2 * edit::Overlay::kMargin);
  glDeleteTextures(1, &texture);
}

}  // namespace
