// Clip renderer: what each clip type does when the timeline runs it.
#pragma once
#include <cstdint>

// Runs clip clipIndex of the timeline at progress (0, 1]. Needs a current GL context.
void renderClip(float progress, int32_t clipIndex);

// The ending clip calls this handler, which does not return: the app's handler finishes any
// capture files and exits the process with 0. Tests install one that records and longjmps/throws.
using ShowEndHandler = void (*)();
void setShowEndHandler(ShowEndHandler handler);
