#include "app/show_end.h"

#include <algorithm>
#include <climits>

#include "audio/capture_clock.h"
#include "audio/music_clock.h"

ShowEnd findShowEnd(const Timeline& timeline, double musicSeconds) {
  ShowEnd end;
  const int count = std::clamp(timeline.clipCount, 0, kMaxClips);
  float lastEnd = 0.0f;
  bool anyClip = false;
  for (int i = 0; i < count; ++i) {
    const Clip& c = timeline.clips[i];
    if (c.type == 3) {
      if (end.kind != ShowEnd::kEndClip || c.start < end.position) end.position = c.start;
      end.kind = ShowEnd::kEndClip;
    } else {
      lastEnd = anyClip ? std::max(lastEnd, c.end) : c.end;
      anyClip = true;
    }
  }
  // Position p is reached at play time p x 180 s - 80 ms (the clock's formula turned round).
  if (end.kind == ShowEnd::kEndClip) {
    end.seconds = std::max(0.0, static_cast<double>(end.position) * 180.0 - 0.08);
  } else if (musicSeconds >= 0.0) {
    end.kind = ShowEnd::kMusicEnd;
    end.seconds = musicSeconds;
  } else if (anyClip) {
    end.kind = ShowEnd::kLastClip;
    end.position = lastEnd;
    end.seconds = std::max(0.0, static_cast<double>(lastEnd) * 180.0 - 0.08);
  }
  return end;
}

int64_t framesBeforeEnd(const ShowEnd& end, int fps, double fromSeconds) {
  if (end.kind == ShowEnd::kNone || fps <= 0) return 0;
  const int64_t fromMs = captureStartMs(fromSeconds);
  // The capture clock counts whole ms in 32 bits: no frame lies beyond that.
  const int64_t lastMs = INT32_MAX - 1000;
  if (fromMs >= lastMs) return 0;
  const int64_t limit = (lastMs - fromMs) * fps / 1000;
  const int64_t endMs = static_cast<int64_t>(std::min(end.seconds * 1000.0, static_cast<double>(lastMs)) + 0.5);
  // Whether frame n is drawn, by the same clock the timeline reads.
  auto drawn = [&](int64_t n) {
    const int32_t ms = capturePlayTimeMs(n, fps, fromMs);
    if (end.kind == ShowEnd::kMusicEnd) return ms < endMs;
    return musicClockFor(ms) / ClockFactor <= end.position;
  };
  // Start from the estimate and step to the exact boundary: drawn frames are a prefix.
  int64_t n = std::max<int64_t>(0, (endMs - fromMs) * fps / 1000 - 2);
  while (n > 0 && !drawn(n - 1)) --n;
  n = std::min(n, limit);
  while (n < limit && drawn(n)) ++n;
  return n;
}

const char* showEndName(const ShowEnd& end) {
  switch (end.kind) {
    case ShowEnd::kEndClip: return "the end clip";
    case ShowEnd::kMusicEnd: return "the music's end";
    case ShowEnd::kLastClip: return "the last clip";
    case ShowEnd::kNone: break;
  }
  return "nothing";
}
