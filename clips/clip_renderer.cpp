/*
 * Runs one timeline clip: renderClip looks up the clip's type in a table and hands the action a
 * ClipRun, which gives it parameters by index and blends them by progress. Scene and effect clips
 * choose a viewport from a target parameter, draw, and may copy the framebuffer into a render
 * target that later clips can show. clipWrittenTargets works out those writes from the same
 * parameters without drawing, so the two have to change together. Scene drawing and the end of the
 * show go through replaceable function pointers.
 */
#include "clips/clips.h"

#include <cstdlib>

#include "base/shared_state.h"
#include "clips/effects.h"
#include "project/timeline.h"
#include "scene/scene.h"
#include "scene/sphere_patch.h"

namespace {

constexpr int32_t kCornerSquare = 256;   // the scene clip's small render target
constexpr int32_t kFirstCubeFace = 4;    // render targets 4..9
constexpr int32_t kFirstDomeFace = 10;   // render targets 10..14
constexpr int32_t kDomeFaceCount = 5;

const SceneCalls kSceneRenderer = {drawScene, captureEnvironmentCube};
SceneCalls sceneCalls = kSceneRenderer;
ShowEndHandler g_showEndHandler = nullptr;

// The clip being run: its parameters and its progress.
struct ClipRun {
  const Clip& clip;
  float x;
  float p(int32_t k) const { return clip.params[k].f; }
  int32_t ip(int32_t k) const { return clipParamToInt(clip.params[k].f); }
  // Blends parameter a into parameter b by progress, without clamping: 10 and 20 at progress 0.25
  // give 12.5.
  float lerp(int32_t a, int32_t b) const { return p(a) + x * (p(b) - p(a)); }
};

uint32_t windowWidth() { return displayMode.width; }
uint32_t windowHeight() { return displayMode.height; }

void setViewport(const ViewRect& r) { glViewport(r.x, r.y, r.width, r.height); }
ViewRect letterbox() { return letterboxFor(windowWidth(), windowHeight()); }
ViewRect cornerSquare() { return {0, 0, kCornerSquare, kCornerSquare}; }
void restoreWindowViewport() {
  glViewport(0, 0, static_cast<GLsizei>(windowWidth()), static_cast<GLsizei>(windowHeight()));
}

// Copies the framebuffer into render target `target` (1..3): the corner square when it is
// target 1 chosen by the value 0, the letterbox band otherwise.
void copyToRenderTarget(int32_t target, bool cornerSquareSource) {
  if (target < 1 || target >= kRenderTargetCount) return;
  const ViewRect r = cornerSquareSource ? cornerSquare() : letterbox();
  glBindTexture(GL_TEXTURE_2D, renderTargets[target]);
  // Redefines the texture at the source's size: 256 x 256 for the corner square, 1024 x 576 for
  // the letterbox of a 1024 x 768 window.
  glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, r.x, r.y, r.width, r.height, 0);
}

// Render-target parameter of the scene and effect clips: -1 and > 0 the letterbox, 0 the
// corner square, other negative values the viewport as it is.
void viewportForTarget(float target) {
  if (target == 0.0f) {
    setViewport(cornerSquare());
  } else if (target > 0.0f || target == -1.0f) {
    setViewport(letterbox());
  }
}

void copyForTarget(float target) {
  // Only an exact 0 takes the corner square, into target 1; a parameter of 1 copies the letterbox
  // into target 2. Negative values and NaN copy nothing.
  if (target >= 0.0f && target < static_cast<float>(kRenderTargetCount))
    copyToRenderTarget(clipParamToInt(target) + 1, target == 0.0f);
}

void setFog(const ClipRun& c) {
  const GLfloat colour[4] = {c.p(5), c.p(6), c.p(7), c.p(8)};
  glFogi(GL_FOG_MODE, GL_LINEAR);
  glFogfv(GL_FOG_COLOR, colour);
  glFogf(GL_FOG_DENSITY, 0.35f);
  glHint(GL_FOG_HINT, GL_DONT_CARE);
  glFogf(GL_FOG_START, c.p(8));
  glFogf(GL_FOG_END, c.p(9));
  if (c.p(4) == 1.0f) {
    glEnable(GL_FOG);
  } else {
    glDisable(GL_FOG);
  }
}

// The five dome faces seen from just outside the unit sphere, on the side without a patch.
void drawDome() {
  glPushMatrix();
  glDisable(GL_LIGHTING);
  glDisable(GL_BLEND);
  glDisable(GL_FOG);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);
  glColor3f(1.0f, 1.0f, 1.0f);
  glTranslatef(0.0f, 0.0f, -1.1f);
  drawSpherePatches(&renderTargets[kFirstDomeFace], false);
  glPopMatrix();
}

void sceneClip(const ClipRun& c) {
  const float target = c.p(10);
  viewportForTarget(target);
  glColor3f(1.0f, 1.0f, 1.0f);
  glPushMatrix();
  // The scene starts from an identity model-view matrix. The projection calls below must leave the
  // matrix mode at model-view, or the pop at the end would act on another stack.
  glLoadIdentity();
  currentScene = c.ip(0);
  currentCamera = currentLight = c.ip(1);
  const float t = c.lerp(2, 3);
  setFog(c);
  switch (c.ip(11)) {
    case 2: {
      GLuint faces[6];
      for (int32_t k = 0; k < 6; ++k) faces[k] = renderTargets[kFirstCubeFace + k];
      sceneCalls.captureEnvironmentCube(faces, 1, t);
      setStandardProjection();
      break;
    }
    case 1: {
      GLuint faces[6] = {};
      for (int32_t k = 0; k < kDomeFaceCount; ++k) faces[k] = renderTargets[kFirstDomeFace + k];
      sceneCalls.captureEnvironmentCube(faces, 0, t);
      setClipPerspective(60.0);
      // Chosen again after the capture. A target of -2, which left the viewport alone above, gets
      // the letterbox here.
      setViewport(target == 0.0f ? cornerSquare() : letterbox());
      drawDome();
      setStandardProjection();
      break;
    }
    case 0:
      sceneCalls.drawScene(t, 0);
      break;
    default:
      break;
  }
  glPopMatrix();
  copyForTarget(target);
  restoreWindowViewport();
}

void nothingClip(const ClipRun&) {}

// Types 2 and 4: the effect draws into the letterbox or the corner square, then the frame is
// put back and the result optionally copied.
template <typename Effect>
void effectClip(float target, Effect draw) {
  setViewport(letterbox());
  glEnable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  if (target >= 0.0f) setViewport(target == 0.0f ? cornerSquare() : letterbox());
  draw();
  // Both effects return with a 60 degree projection and lighting enabled, so this clean-up has to
  // follow the draw. Depth testing, which they also enable, stays on.
  setStandardProjection();
  restoreWindowViewport();
  glDisable(GL_LIGHTING);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  copyForTarget(target);
}

void quadEchoClip(const ClipRun& c) {
  effectClip(c.p(13), [&c] {
    drawQuadEcho(c.lerp(0, 1), static_cast<float>(c.ip(2)), c.lerp(3, 4), c.ip(5), c.lerp(6, 7),
                 c.lerp(8, 9), c.ip(10), c.ip(11), c.ip(12));
  });
}

void warpedPlanesClip(const ClipRun& c) {
  effectClip(c.p(17), [&c] {
    drawWarpedPlanes(c.lerp(0, 1), static_cast<float>(c.ip(2)), c.lerp(3, 4), c.ip(5),
                     c.lerp(6, 7), c.lerp(8, 9), c.ip(10), c.ip(11), c.lerp(12, 13), c.ip(14),
                     c.p(15), c.ip(16));
  });
}

void endClip(const ClipRun&) {
  if (g_showEndHandler) {
    g_showEndHandler();
  } else {
    std::exit(0);
  }
}

void clearClip(const ClipRun& c) {
  static constexpr GLbitfield kClears[3][2] = {
      {GL_COLOR_BUFFER_BIT, GL_DEPTH_BUFFER_BIT}, {GL_COLOR_BUFFER_BIT, 0}, {GL_DEPTH_BUFFER_BIT, 0}};
  // Mode 0 clears colour then depth, 1 colour only, 2 depth only. Any other mode clears nothing,
  // though the clear colour is set until renderClip resets it.
  glClearColor(c.p(1), c.p(2), c.p(3), 0.0f);
  const int32_t mode = c.ip(0);
  if (mode < 0 || mode > 2) return;
  for (GLbitfield bits : kClears[mode]) {
    if (bits) glClear(bits);
  }
}

void colourMaskClip(const ClipRun& c) {
  // The mask outlasts the clip and also limits glClear, so a clear clip that follows touches only
  // the enabled channels.
  glColorMask(c.ip(0) != 0, c.ip(1) != 0, c.ip(2) != 0, c.ip(3) != 0);
}

void logicOpClip(const ClipRun& c) {
  if (c.p(0) > 0.0f) glEnable(GL_COLOR_LOGIC_OP);
  // Logic operation codes count from GL_CLEAR: 0 is GL_AND, 2 GL_COPY, 5 GL_XOR.
  glLogicOp(static_cast<GLenum>(clipParamToInt(static_cast<float>(GL_CLEAR) + c.p(0) + 1.0f)));
}

void grabClip(const ClipRun& c) {
  if (c.p(0) >= 1.0f && c.p(0) <= 2.0f) copyToRenderTarget(c.ip(0) + 1, false);
}

using ClipAction = void (*)(const ClipRun&);
// The position is the clip type, so the order is fixed: kEndType and the cases in
// clipWrittenTargets use the same numbers.
constexpr ClipAction kClipActions[] = {
    sceneClip,         // 0
    nothingClip,       // 1
    quadEchoClip,      // 2
    endClip,           // 3
    warpedPlanesClip,  // 4
    clearClip,         // 5
    colourMaskClip,    // 6
    logicOpClip,       // 7
    grabClip,          // 8
};
constexpr int32_t kClipTypeCount = sizeof(kClipActions) / sizeof(kClipActions[0]);
constexpr int32_t kEndType = 3;

}  // namespace

// At 1024 x 768 the band is 576 high and the result is (0, 96, 1024, 576). At 2000 x 900 it would
// be 1125 high, more than the window, so the second branch gives (200, 0, 1600, 900).
ViewRect letterboxFor(uint32_t width, uint32_t height) {
  const uint32_t band = width * 9u / 16u;
  if (band <= height) return {0, static_cast<int32_t>((height - band) / 2u), static_cast<int32_t>(width),
                              static_cast<int32_t>(band)};
  // Wider than 16:9: keep the whole height and centre the band horizontally.
  const uint32_t bandWidth = height * 16u / 9u;
  return {static_cast<int32_t>((width - bandWidth) / 2u), 0, static_cast<int32_t>(bandWidth),
          static_cast<int32_t>(height)};
}

void setClipPerspective(double fovDegrees) {
  // The aspect comes from the window, not from the current viewport: 1024 x 768 gives 1126.4 /
  // 768, about 1.467, even while drawing into the corner square.
  const float aspect = static_cast<float>(windowWidth() * 1.1) / static_cast<float>(windowHeight());
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(fovDegrees, aspect, 0.01, 1000.0);
  glMatrixMode(GL_MODELVIEW);
}

void setStandardProjection() { setClipPerspective(40.0); }

void setSceneCalls(const SceneCalls* calls) { sceneCalls = calls ? *calls : kSceneRenderer; }

void setShowEndHandler(ShowEndHandler handler) { g_showEndHandler = handler; }
ShowEndHandler showEndHandler() { return g_showEndHandler; }

uint32_t clipWrittenTargets(int32_t clipIndex) {
  if (clipIndex < 0 || clipIndex >= kMaxClips) return 0;
  const Clip& clip = timeline.clips[clipIndex];
  const ClipRun c{clip, 0.0f};
  // The copy of copyForTarget: target parameter >= 0 writes target (int)parameter + 1.
  auto copyBit = [](float target) -> uint32_t {
    if (!(target >= 0.0f) || target >= static_cast<float>(kRenderTargetCount)) return 0;
    // Parameter 0 gives bit 1 and parameter 2 gives bit 3. The sum is tested again because adding
    // one can reach kRenderTargetCount, which copyToRenderTarget refuses as well.
    const int32_t t = static_cast<int32_t>(target) + 1;
    return t < kRenderTargetCount ? 1u << t : 0u;
  };
  switch (clip.type) {
    case 0: {
      uint32_t bits = copyBit(c.p(10));
      // Six bits from bit 4 make 0x3F0, and five from bit 10 make 0x7C00. The values 2 and 1 are
      // the capture cases of sceneClip's switch.
      if (c.ip(11) == 2) bits |= ((1u << 6) - 1) << kFirstCubeFace;
      if (c.ip(11) == 1) bits |= ((1u << kDomeFaceCount) - 1) << kFirstDomeFace;
      return bits;
    }
    case 2: return copyBit(c.p(13));
    case 4: return copyBit(c.p(17));
    case 8: return c.p(0) >= 1.0f && c.p(0) <= 2.0f ? 1u << (c.ip(0) + 1) : 0u;
    default: return 0;
  }
}

void renderClip(float progress, int32_t clipIndex) {
  if (clipIndex < 0 || clipIndex >= kMaxClips) return;
  const Clip& clip = timeline.clips[clipIndex];
  glDisable(GL_FOG);
  if (clip.type >= 0 && clip.type < kClipTypeCount) kClipActions[clip.type](ClipRun{clip, progress});
  // Comes after the action, so the colour of a clear clip does not carry over to a later glClear.
  // Unknown types get this reset too.
  if (clip.type != kEndType) glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
}
