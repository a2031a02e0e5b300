// The clip renderer: each clip type's effect on GL state, the framebuffer and the render targets,
// with the scene renderer replaced by a recorder that fills its viewport.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "base/shared_state.h"
#include "clips/clips.h"
#include "project/timeline.h"
#include "scene/scene.h"
#include "tests/clips/clip_test_support.h"

using cliptest::setClip;

namespace {

constexpr unsigned char kSceneColour[3] = {255, 0, 128};

// One call of a scene hook, with the globals and GL state as they stood during the call, since
// renderClip may change them before it returns. The -1 defaults show which hook ran: a capture
// leaves pass at -1, a plain draw leaves sixFaces at -1.
struct SceneCall {
  bool capture = false;
  float t = 0.0f;
  int32_t pass = -1, sixFaces = -1;
  GLuint faces[6] = {};
  int32_t scene = -1, camera = -1, light = -1;
  bool fog = false;
  GLint viewport[4] = {};
};
// Grows by one entry per hook call. Tests clear it before each render, so a size of 1 means
// exactly one call.
std::vector<SceneCall> calls;

SceneCall recordCall(float t) {
  SceneCall c;
  c.t = t;
  c.scene = currentScene;
  c.camera = currentCamera;
  c.light = currentLight;
  c.fog = glIsEnabled(GL_FOG);
  glGetIntegerv(GL_VIEWPORT, c.viewport);
  return c;
}

// Stands in for the scene: fills the viewport with the scene colour.
void fillViewport() {
  // glClear ignores the viewport but obeys the scissor box, so the box is set to the viewport
  // first. The scene colour stays behind as the clear colour, which lets later checks see the
  // renderer reset it.
  GLint v[4];
  glGetIntegerv(GL_VIEWPORT, v);
  glEnable(GL_SCISSOR_TEST);
  glScissor(v[0], v[1], v[2], v[3]);
  glClearColor(kSceneColour[0] / 255.0f, kSceneColour[1] / 255.0f, kSceneColour[2] / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
}

void fakeDrawScene(float t, int32_t pass) {
  SceneCall c = recordCall(t);
  c.pass = pass;
  calls.push_back(c);
  fillViewport();
}

// Paints nothing, so textures a test filled beforehand keep their colours. It ends with a 512 x
// 512 viewport, so a test that finds the full window afterwards knows the renderer put it back.
void fakeCapture(const GLuint faces[6], int32_t sixFaces, float t) {
  SceneCall c = recordCall(t);
  c.capture = true;
  c.sixFaces = sixFaces;
  std::copy(faces, faces + 6, c.faces);
  calls.push_back(c);
  glViewport(0, 0, 512, 512);
}

// Thrown to leave renderClip from inside the end handler; EXPECT_THROW catches it.
struct ShowEnded {};
int showEnds = 0;
void recordShowEnd() {
  ++showEnds;
  throw ShowEnded{};
}

constexpr int W = cliptest::kWindowWidth, H = cliptest::kWindowHeight;
// The letterbox of the 512 x 384 window: S = 512 * 9 / 16 = 288, Y = (384 - 288) / 2 = 48.
constexpr GLint kLetterbox[4] = {0, 48, 512, 288};
// The same size as render target 1, which receives the copy of this square.
constexpr GLint kCorner[4] = {0, 0, 256, 256};
constexpr GLint kWindow[4] = {0, 0, W, H};

class ClipRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes first because every GL call below needs a context.
    KELVO_REQUIRE_GL(W, H);
    cliptest::prepareTables();
    // Static because setSceneCalls receives a pointer that is used after SetUp has returned.
    static const SceneCalls recorder = {fakeDrawScene, fakeCapture};
    setSceneCalls(&recorder);
    setShowEndHandler(recordShowEnd);
    calls.clear();
    showEnds = 0;
    // Needs the texture names that prepareTables makes, and undoes the resizing left by an earlier
    // test's copies.
    resetScreenTargets();
    glDisable(GL_FOG);
    // Tests that check for untouched pixels look for this blue, 255 in the third channel.
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  void TearDown() override {
    setSceneCalls(nullptr);
    setShowEndHandler(nullptr);
    // glClear obeys the colour mask. After the all-off case of the mask test, the next SetUp would
    // otherwise clear no colour at all.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_COLOR_LOGIC_OP);
    glDisable(GL_FOG);
  }
  // Render targets 1..3 back to their start-up sizes, filled grey.
  static void resetScreenTargets() {
    const unsigned char grey[4] = {128, 128, 128, 255};
    // Uploading again also restores the size: a target that a copy made 512 x 288 is 512 x 512
    // again. For targets 2 and 3 the height alone therefore shows whether a copy happened; target
    // 1 is 256 x 256 either way, so only its colour tells.
    for (int k = 1; k <= 3; ++k) cliptest::fillTexture(renderTargets[k], k == 1 ? 256 : 512, 0, grey, grey);
  }
  static void expectViewport(const GLint* got, const GLint* want) {
    EXPECT_EQ(std::vector<GLint>(got, got + 4), std::vector<GLint>(want, want + 4));
  }
  static void expectCurrentViewport(const GLint* want) {
    GLint v[4];
    glGetIntegerv(GL_VIEWPORT, v);
    expectViewport(v, want);
  }
  // True when every texel of the render target has the scene colour.
  static bool targetHoldsScene(int target, int width, int height) {
    int w = 0, h = 0;
    const std::vector<unsigned char> texels = cliptest::textureImage(renderTargets[target], &w, &h);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    // Steps over one RGBA texel at a time and leaves alpha out of the comparison.
    for (size_t k = 0; k < texels.size(); k += 4) {
      if (texels[k] != kSceneColour[0] || texels[k + 1] != kSceneColour[1] || texels[k + 2] != kSceneColour[2])
        return false;
    }
    return w == width && h == height;
  }
  static void expectTargetSize(int target, int width, int height) {
    int w = 0, h = 0;
    cliptest::textureImage(renderTargets[target], &w, &h);
    EXPECT_EQ(w, width) << "render target " << target;
    EXPECT_EQ(h, height) << "render target " << target;
  }
  static void expectClearColourReset() {
    GLfloat c[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, c);
    // 0 and 0.5 are exact in binary, so plain equality holds.
    EXPECT_EQ(std::vector<GLfloat>(c, c + 4), (std::vector<GLfloat>{0, 0, 0, 0.5f}));
  }
  // A scene clip of scene 3, view 2, times 0.2 to 0.6, fog off, the given target and view mode.
  static void sceneClip(float target, float viewMode, float fogSwitch = 0.0f) {
    // Parameter order: scene, view, start and end time, fog switch, fog colour (three), fog start
    // and end, target, view mode. Target is therefore parameter 10 and view mode parameter 11.
    setClip(0, {3, 2, 0.2f, 0.6f, fogSwitch, 0.1f, 0.2f, 0.3f, 4.0f, 90.0f, target, viewMode});
  }
};

TEST(Letterbox, SixteenByNineBandInsideTheWindow) {
  struct Case {
    uint32_t width, height;
    ViewRect band;
  } cases[] = {
      {1024, 768, {0, 96, 1024, 576}},
      {800, 600, {0, 75, 800, 450}},
      {1600, 1200, {0, 150, 1600, 900}},
      {1280, 720, {0, 0, 1280, 720}},
      {2560, 1080, {320, 0, 1920, 1080}},  // wider: full height, 1080 * 16 / 9 wide, centred
      {1000, 500, {56, 0, 888, 500}},      // 8000 / 9 = 888 (dropped fraction), (1000 - 888) / 2
  };
  for (const Case& c : cases) {
    // Works on plain numbers and needs no GL. For 800 x 600 the band is 800 * 9 / 16 = 450 high
    // and starts at (600 - 450) / 2 = 75.
    const ViewRect r = letterboxFor(c.width, c.height);
    EXPECT_EQ(r.x, c.band.x) << c.width << "x" << c.height;
    EXPECT_EQ(r.y, c.band.y) << c.width << "x" << c.height;
    EXPECT_EQ(r.width, c.band.width) << c.width << "x" << c.height;
    EXPECT_EQ(r.height, c.band.height) << c.width << "x" << c.height;
  }
}

TEST_F(ClipRendererTest, SceneTimeFollowsProgressAndTheViewPicksCameraAndLight) {
  // Time runs linearly between the clip's two times: 0.2 + 0.5 * (0.6 - 0.2) = 0.4 halfway.
  const float cases[][2] = {{0.0f, 0.2f}, {0.5f, 0.4f}, {1.0f, 0.6f}};  // progress, scene time
  for (const auto& c : cases) {
    calls.clear();
    sceneClip(-1.0f, 0.0f);
    renderClip(c[0], 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].capture);
    EXPECT_FLOAT_EQ(calls[0].t, c[1]) << "progress " << c[0];
    EXPECT_EQ(calls[0].pass, 0);
    EXPECT_EQ(calls[0].scene, 3);
    // View 2 gives both camera 2 and light 2, while the scene number stays its own parameter.
    EXPECT_EQ(calls[0].camera, 2);
    EXPECT_EQ(calls[0].light, 2);
    expectViewport(calls[0].viewport, kLetterbox);
  }
  // The scene was drawn in the band, yet the viewport is the whole window again once renderClip
  // returns.
  expectCurrentViewport(kWindow);
  expectClearColourReset();
}

TEST_F(ClipRendererTest, FogIsConfiguredAlwaysAndOnOnlyAtExactlyOne) {
  const struct {
    float fogSwitch;
    bool on;
  } cases[] = {{1.0f, true}, {0.5f, false}, {0.0f, false}, {2.0f, false}};
  for (const auto& c : cases) {
    calls.clear();
    // Puts another start in place, so the 4 read below can only come from this clip.
    glFogf(GL_FOG_START, 0.0f);
    sceneClip(-1.0f, 0.0f, c.fogSwitch);
    renderClip(0.5f, 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].fog, c.on) << "switch " << c.fogSwitch;
    EXPECT_EQ(static_cast<bool>(glIsEnabled(GL_FOG)), c.on) << "switch " << c.fogSwitch;
    GLint mode = 0;
    GLfloat colour[4], start = 0, end = 0, density = 0;
    glGetIntegerv(GL_FOG_MODE, &mode);
    glGetFloatv(GL_FOG_COLOR, colour);
    glGetFloatv(GL_FOG_START, &start);
    glGetFloatv(GL_FOG_END, &end);
    glGetFloatv(GL_FOG_DENSITY, &density);
    EXPECT_EQ(mode, GL_LINEAR);
    // Colour components are clamped to [0, 1]: the fog start 4 shows as alpha 1.
    EXPECT_EQ(std::vector<GLfloat>(colour, colour + 4), (std::vector<GLfloat>{0.1f, 0.2f, 0.3f, 1.0f}));
    EXPECT_EQ(start, 4.0f);
    EXPECT_EQ(end, 90.0f);
    // GL_LINEAR fog is computed from start and end alone, so the density is checked as state and
    // has no effect on the picture.
    EXPECT_FLOAT_EQ(density, 0.35f);
  }
  // The next clip starts with fog off, whatever it does.
  setClip(1, {});
  renderClip(0.5f, 0);
  EXPECT_FALSE(glIsEnabled(GL_FOG));
}

TEST_F(ClipRendererTest, RenderTargetParameterChoosesViewportAndCopy) {
  glViewport(10, 20, 30, 40);
  // Matches neither the corner, the band nor the window, so target -2 is seen to leave the
  // viewport as it was during the draw.
  const GLint kUnchanged[4] = {10, 20, 30, 40};
  const struct {
    float target;
    const GLint* viewport;
    int copiedTo;  // 0: no copy
  } cases[] = {
      {0.0f, kCorner, 1}, {-1.0f, kLetterbox, 0}, {-2.0f, kUnchanged, 0}, {1.0f, kLetterbox, 2}, {2.0f, kLetterbox, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "target " << c.target);
    calls.clear();
    resetScreenTargets();
    // Wipes the scene colour of the previous case, so a target can hold it only through this
    // render.
    glClear(GL_COLOR_BUFFER_BIT);
    glViewport(10, 20, 30, 40);
    sceneClip(c.target, 0.0f);
    renderClip(1.0f, 0);
    ASSERT_EQ(calls.size(), 1u);
    expectViewport(calls[0].viewport, c.viewport);
    expectCurrentViewport(kWindow);
    // All three targets are checked each time, so a copy into the wrong one fails too. A target
    // value of 0 or more copies to the render target one higher: 2 goes to render target 3.
    for (int k = 1; k <= 3; ++k) {
      if (k == c.copiedTo) {
        EXPECT_TRUE(k == 1 ? targetHoldsScene(1, 256, 256) : targetHoldsScene(k, 512, 288));
      } else {
        expectTargetSize(k, k == 1 ? 256 : 512, k == 1 ? 256 : 512);
      }
    }
  }
  // The corner square leaves the rest of the window alone.
  calls.clear();
  // Set again because renderClip left the clear colour at (0, 0, 0, 0.5).
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  sceneClip(0.0f, 0.0f);
  renderClip(1.0f, 0);
  // (300, 300) lies outside the 256 x 256 square and keeps the blue; (100, 100) lies inside it.
  EXPECT_EQ(testgl::readPixels(300, 300, 1, 1)[2], 255);
  EXPECT_EQ(testgl::readPixels(100, 100, 1, 1)[0], kSceneColour[0]);
}

TEST_F(ClipRendererTest, EnvironmentCaptureFillsTheCubeFacesAndRestoresTheLens) {
  sceneClip(-1.0f, 2.0f);
  renderClip(0.5f, 0);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].capture);
  EXPECT_EQ(calls[0].sixFaces, 1);
  EXPECT_FLOAT_EQ(calls[0].t, 0.4f);
  // The cube faces are render targets 4 to 9, in order.
  for (int k = 0; k < 6; ++k) EXPECT_EQ(calls[0].faces[k], renderTargets[4 + k]) << "face " << k;
  // The standard lens: 40 degrees, aspect 512 * 1.1 / 384.
  GLfloat m[16];
  // GL stores matrices by column, so m[5] is the vertical scale, the cotangent of half the angle:
  // cot 20 degrees = 2.747. m[0] is that divided by the aspect 1.467, about 1.873.
  glGetFloatv(GL_PROJECTION_MATRIX, m);
  EXPECT_NEAR(m[5], 1.0 / std::tan(20.0 / 57.29577951308232), 1e-5);
  EXPECT_NEAR(m[0], m[5] / (512 * 1.1 / 384), 1e-5);
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  expectCurrentViewport(kWindow);
}

TEST_F(ClipRendererTest, DomeViewShowsTheFrontFaceInTheBand) {
  // Each dome face its own colour; the front one (face 1) is seen straight ahead.
  const unsigned char colours[5][4] = {
      {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}, {0, 255, 255, 255}};
  // Split equals the size, so every row takes the first colour. The recorder's capture does not
  // paint the faces, and these colours are what the dome shows.
  for (int k = 0; k < 5; ++k) cliptest::fillTexture(renderTargets[10 + k], 8, 8, colours[k], colours[k]);
  glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  sceneClip(-1.0f, 1.0f);
  renderClip(0.5f, 0);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].capture);
  // Zero here goes with five faces, render targets 10 to 14, where the cube capture passes 1.
  EXPECT_EQ(calls[0].sixFaces, 0);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(calls[0].faces[k], renderTargets[10 + k]) << "face " << k;
  // The window centre (256, 192) is also the centre of the band, which covers rows 48 to 335.
  const std::vector<unsigned char> centre = testgl::readPixels(W / 2, H / 2, 1, 1);
  EXPECT_EQ(std::vector<unsigned char>(centre.begin(), centre.begin() + 3), (std::vector<unsigned char>{0, 255, 0}));
  // Below the band the frame is untouched.
  EXPECT_EQ(testgl::readPixels(W / 2, 20, 1, 1)[0], 128);
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  expectCurrentViewport(kWindow);
}

TEST_F(ClipRendererTest, OtherViewModesDrawNothing) {
  // Mode 3 reaches neither hook, but the viewport is still put back.
  sceneClip(-1.0f, 3.0f);
  renderClip(0.5f, 0);
  EXPECT_TRUE(calls.empty());
  expectCurrentViewport(kWindow);
}

TEST_F(ClipRendererTest, EffectClipsDrawIntoTheirTargetAndPutTheFrameBack) {
  const unsigned char white[4] = {255, 255, 255, 255};
  // White leaves the copy's own brightness unchanged, so a drawn pixel reads 255.
  cliptest::fillTexture(textureSlot[0], 16, 16, white, white);
  // Quad echo and warped planes of one full-brightness copy of asset 0, blended (one, zero).
  const struct {
    int type;
    int targetParam;
    float target;
    int copiedTo;
  } cases[] = {{2, 13, 0.0f, 1}, {2, 13, 1.0f, 2}, {4, 17, 0.0f, 1}, {4, 17, 2.0f, 3}, {2, 13, -1.0f, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " target " << c.target);
    resetScreenTargets();
    glClear(GL_COLOR_BUFFER_BIT);
    // Eighteen values reach index 17, where type 4 keeps its target; type 2 keeps it at 13.
    std::vector<float> p(18, 0.0f);
    p[2] = 1;                     // copies
    p[3] = p[4] = 2;              // brightness: grey (1 - 0.5) * 2 = 1
    p[8] = p[9] = 1;              // alpha
    // With one and zero as factors the copy replaces the frame, so the result does not depend on
    // the colour cleared to above.
    p[10] = 1;                    // source GL_ONE, destination GL_ZERO
    // Texture numbers 0 to 2 select render targets 1 to 3, so 3 is the first asset slot.
    p[c.type == 2 ? 12 : 14] = 3;  // texture: asset slot 0
    p[c.targetParam] = c.target;
    setClip(c.type, {});
    // Written straight into the clip, since an initializer list cannot be built from a vector;
    // paramCount stays 0.
    for (size_t k = 0; k < p.size(); ++k) timeline.clips[0].params[k].f = p[k];
    renderClip(0.5f, 0);
    expectCurrentViewport(kWindow);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    GLfloat m[16];
    glGetFloatv(GL_PROJECTION_MATRIX, m);
    // The standard 40-degree lens is back, with cot 20 degrees = 2.747 as its vertical scale.
    EXPECT_NEAR(m[5], 1.0 / std::tan(20.0 / 57.29577951308232), 1e-5);
    for (int k = 1; k <= 3; ++k) {
      int w = 0, h = 0;
      const std::vector<unsigned char> texels = cliptest::textureImage(renderTargets[k], &w, &h);
      if (k == c.copiedTo) {
        EXPECT_EQ(w, k == 1 ? 256 : 512);
        EXPECT_EQ(h, k == 1 ? 256 : 288);
        // Red byte of the middle texel. For 512 x 288 that is (144 * 512 + 256) * 4 = 295936; a
        // target without a copy would give 128.
        EXPECT_EQ(texels[((h / 2) * w + w / 2) * 4], 255) << "centre of render target " << k;
      } else {
        EXPECT_EQ(w, k == 1 ? 256 : 512);
        EXPECT_EQ(h, w);
      }
    }
    // Target 0 draws in the corner square, centred on (128, 128); the other targets share the
    // window's centre.
    const int y = c.target == 0.0f ? 128 : H / 2, x = c.target == 0.0f ? 128 : W / 2;
    EXPECT_EQ(testgl::readPixels(x, y, 1, 1)[0], 255) << "effect drawn";
  }
}

TEST_F(ClipRendererTest, ClearModesClearTheWholeWindow) {
  const struct {
    float mode;
    bool colour, depth;
  } cases[] = {{0, true, true}, {1, true, false}, {2, false, true}, {3, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode);
    glViewport(0, 0, W, H);
    glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
    // Fills depth with 0.25, then puts the clear value back to 1, so a depth clear by the clip
    // shows as 1 and a skipped one as 0.25.
    glClearDepth(0.25);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
    // The pixel read below lies far outside this viewport, so it shows that the clear is not
    // limited to it.
    glViewport(0, 0, 10, 10);
    setClip(5, {c.mode, 1.0f, 0.6f, 0.0f});
    renderClip(0.5f, 0);
    const std::vector<unsigned char> pixel = testgl::readPixels(400, 300, 1, 1);
    // 0.2 * 255 = 51 is the old colour; the clip's 1.0 and 0.6 give 255 and 153.
    EXPECT_EQ(pixel[0], c.colour ? 255 : 51);
    EXPECT_EQ(pixel[1], c.colour ? 153 : 51);
    GLfloat depth = 0;
    glReadPixels(400, 300, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_NEAR(depth, c.depth ? 1.0f : 0.25f, 1e-3);
    expectClearColourReset();
  }
}

TEST_F(ClipRendererTest, ColourMaskFollowsTheFourSwitches) {
  const float cases[][4] = {{1, 0, 1, 0}, {0, 1, 0, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}};
  for (const auto& c : cases) {
    setClip(6, {c[0], c[1], c[2], c[3]});
    renderClip(0.5f, 0);
    GLboolean mask[4];
    // The mask outlasts renderClip, so it can be read back here.
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(mask[k] == GL_TRUE, c[k] != 0) << "channel " << k;
  }
}

TEST_F(ClipRendererTest, LogicOperationCountsFromClearAndIsEnabledAboveZero) {
  const struct {
    float p0;
    GLint op;
    bool enabled;
  } cases[] = {{0, GL_AND, false}, {2, GL_COPY, true}, {5, GL_XOR, true}, {9, GL_INVERT, true}};
  for (const auto& c : cases) {
    // Keeps the enabled state of the previous case from passing as this one's.
    glDisable(GL_COLOR_LOGIC_OP);
    setClip(7, {c.p0});
    renderClip(0.5f, 0);
    GLint op = 0;
    glGetIntegerv(GL_LOGIC_OP_MODE, &op);
    // GL numbers the operations upwards from GL_CLEAR, and the clip's value selects the one at p0
    // + 1: 2 gives the third after GL_CLEAR, GL_COPY, and 5 the sixth, GL_XOR. Value 0 still sets
    // GL_AND but leaves the operation disabled.
    EXPECT_EQ(op, c.op) << "p0 " << c.p0;
    EXPECT_EQ(static_cast<bool>(glIsEnabled(GL_COLOR_LOGIC_OP)), c.enabled) << "p0 " << c.p0;
  }
}

TEST_F(ClipRendererTest, GrabCopiesTheBandIntoTargetTwoOrThree) {
  const struct {
    float p0;
    int copiedTo;
  } cases[] = {{1, 2}, {2, 3}, {2.5f, 0}, {0.5f, 0}, {0, 0}, {-1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "p0 " << c.p0);
    resetScreenTargets();
    fillViewport();  // the whole window in the scene colour
    // Only exactly 1 and 2 copy: 2.5 is not cut down to 2, and 0.5 is not rounded up.
    setClip(8, {c.p0});
    renderClip(0.5f, 0);
    for (int k = 1; k <= 3; ++k) {
      if (k == c.copiedTo) {
        // A height of 288 and not 384 shows that just the band was taken.
        EXPECT_TRUE(targetHoldsScene(k, 512, 288));
      } else {
        expectTargetSize(k, k == 1 ? 256 : 512, k == 1 ? 256 : 512);
      }
    }
  }
}

TEST_F(ClipRendererTest, EndClipCallsTheHandlerAndKeepsTheClearColour) {
  glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
  setClip(3, {});
  EXPECT_THROW(renderClip(0.5f, 0), ShowEnded);
  EXPECT_EQ(showEnds, 1);
  GLfloat c[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, c);
  // Still the test's own value: the reset seen after other clip types has not happened when the
  // handler throws.
  EXPECT_EQ(c[0], 0.25f);
}

TEST_F(ClipRendererTest, QuietTypesOnlyTurnFogOffAndResetTheClearColour) {
  // 1 and 9 draw nothing, and -1 and 1000 show that types outside the table are accepted the same
  // way.
  for (int type : {1, 9, -1, 1000}) {
    glEnable(GL_FOG);
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    setClip(type, {1, 1, 1, 1});
    renderClip(0.5f, 0);
    EXPECT_FALSE(glIsEnabled(GL_FOG)) << "type " << type;
    expectClearColourReset();
    // Still the blue from SetUp. A clear with the colour set above would give 191, one with the
    // reset colour 0.
    EXPECT_EQ(testgl::readPixels(100, 100, 1, 1)[2], 255) << "type " << type;
  }
  // Not cleared inside the loop, so this covers all four types.
  EXPECT_TRUE(calls.empty());
}

}  // namespace
