// Clip renderer: what each clip type does when the timeline runs it.
//
// Types: 0 scene (with fog, dome view or environment capture, optional copy into a render
// target), 1 nothing, 2 quad echo, 3 end of show, 4 warped planes, 5 clear, 6 colour mask,
// 7 logic operation, 8 grab the letterbox into render target 2 or 3; others do nothing.
// Every clip disables fog on entry and (all but type 3) leaves the clear colour (0, 0, 0, 0.5).
#pragma once
#include <cstdint>
#include "base/gl.h"

// Runs clip clipIndex of the timeline at progress (0, 1]. Needs a current GL context.
void renderClip(float progress, int32_t clipIndex);

// The render targets clip clipIndex writes when it runs, one bit per target (bit i: renderTargets[i]):
// a scene or effect clip's copy into target 1..3, the six cube faces (4..9) of a scene clip that
// captures the environment, the five dome faces (10..14) of one that draws the dome, a grab's
// target. Later clips and later frames read them. Pure.
uint32_t clipWrittenTargets(int32_t clipIndex);

// The ending clip calls this handler, which does not return: the app's handler finishes any
// capture files and exits the process with 0. Tests install one that records and longjmps/throws.
// With no handler installed the process exits with 0.
using ShowEndHandler = void (*)();
void setShowEndHandler(ShowEndHandler handler);
ShowEndHandler showEndHandler();  // the one installed (null for none)

// A viewport or copy rectangle in window pixels.
struct ViewRect {
  int32_t x, y, width, height;
};

// The 16:9 band of a width x height window: S = width * 9 / 16, Y = (height - S) / 2 in unsigned
// arithmetic, giving (0, Y, width, S). A window wider than 16:9 gets a full-height band of width
// height * 16 / 9 centred horizontally, so the band always lies inside the window. Pure.
ViewRect letterboxFor(uint32_t width, uint32_t height);

// Projection = identity then a perspective of fovDegrees, aspect (W * 1.1) / H of the display
// mode in single precision, near 0.01, far 1000; leaves the matrix mode at model-view.
void setClipPerspective(double fovDegrees);

// The standard projection restored after three-dimensional drawing: setClipPerspective(40).
void setStandardProjection();

// The scene calls the scene clip makes; tests replace them with recorders. Null restores the
// scene renderer's own functions.
struct SceneCalls {
  void (*drawScene)(float t, int32_t environmentPass);
  void (*captureEnvironmentCube)(const GLuint faces[6], int32_t sixFaces, float t);
};
void setSceneCalls(const SceneCalls* calls);
