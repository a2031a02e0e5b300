// Scene renderer: draws the current scene at a scene time, and the environment-cube capture.
#pragma once
#include <cstdint>
#include "base/gl.h"

// Selectors set by the clip renderer before each call.
extern int32_t currentScene;
extern int32_t currentCamera;
extern int32_t currentLight;

// Draws the current scene at time t. environmentPass == 1: into the caller's projection and
// modelview (cube capture); otherwise sets its own projection and restores the default one.
// Matrix mode is the modelview on entry and exit. Leaves light 0 enabled, the depth test as the
// last emitter slot in drawing order set it, and the last emitter's blending. Needs a GL context.
void drawScene(float t, int32_t environmentPass);

// Renders the current scene at t into faces[0..5] (five unless sixFaces == 1), each 512 x 512.
// Leaves the viewport at 512 x 512, the 90-degree projection loaded and the modelview at identity.
void captureEnvironmentCube(const GLuint faces[6], int32_t sixFaces, float t);
