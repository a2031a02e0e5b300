/*
 * Defines the process-wide tables and resolves signed texture numbers to GL names.
 */
#include "base/shared_state.h"

DisplayMode displayMode;
GLuint renderTargets[kRenderTargetCount] = {};
GLuint textureSlot[kMaxAssets] = {};
PendingImage pendingImages[kMaxAssets];
bool traceOutput = false;

GLuint textureForNumber(int number) {
  if (number >= 0) return number < kMaxAssets ? textureSlot[number] : 0;
  // Tested before negating, since -INT_MIN overflows; -14 reaches entry 14, -15 gives 0.
  if (number <= -kRenderTargetCount) return 0;
  const int rt = -number;
  return rt < kRenderTargetCount ? renderTargets[rt] : 0;
}
