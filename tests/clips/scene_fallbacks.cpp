// Weak fallbacks for the scene renderer's entry points so the clip tests link whether or not the
// scene renderer is complete; the tests install recorders with setSceneCalls and never call these.
#include "scene/scene.h"

__attribute__((weak)) int32_t currentScene = 0;
__attribute__((weak)) int32_t currentCamera = 0;
__attribute__((weak)) int32_t currentLight = 0;
__attribute__((weak)) void drawScene(float, int32_t) {}
__attribute__((weak)) void captureEnvironmentCube(const GLuint*, int32_t, float) {}
