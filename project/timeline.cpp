// The timeline pass: every frame, runs the clips whose span holds the music position, layer by
// layer from the bottom so that higher layers draw over (or from) what lower ones drew.
#include "project/timeline.h"

#include <algorithm>
#include <cstdint>

#include "audio/music_clock.h"
#include "base/gl.h"
#include "base/int_range.h"

Timeline timeline;

namespace {

RenderClipFn renderClipFn = nullptr;

// Logic op off and all colour channels writable: clips may have left either changed.
void resetColourState() {
  glDisable(GL_COLOR_LOGIC_OP);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

}  // namespace

int32_t clipParamToInt(float value) { return truncToInt32(value); }

void setRenderClip(RenderClipFn fn) { renderClipFn = fn; }

void runTimeline() {
  updateMusicClock();
  resetColourState();
  const int count = std::min(timeline.clipCount, kMaxClips);
  for (int32_t layer = 0; layer < kClipLayers; ++layer) {
    for (int32_t j = 0; j < count; ++j) {
      const Clip& clip = timeline.clips[j];
      if (clip.layer != layer) continue;
      const float position = timelinePosition();
      // Strictly after the start, up to and including the end; NaN bounds never pass.
      if (!(clip.start < position && position <= clip.end)) continue;
      const float progress = static_cast<float>((static_cast<double>(position) - clip.start) /
                                                (static_cast<double>(clip.end) - clip.start));
      if (renderClipFn) renderClipFn(progress, j);
    }
  }
  resetColourState();
  glDisable(GL_FOG);
}
