// Where a show ends, worked out before the load so that a capture knows how many frames it
// draws and a start past the end is refused up front.
//
// The show ends at its first end clip; a show without one ends when the music reaches its end
// (the player loops the module, so nothing else would stop it); a show without music ends after
// its last clip.
#pragma once
#include <cstdint>
#include <string>

#include "project/timeline.h"

struct ShowEnd {
  enum Kind { kEndClip, kMusicEnd, kLastClip, kNone } kind = kNone;
  double seconds = 0.0;  // music time of the end
  float position = 0.0f; // timeline position past which no frame is drawn (end clip, last clip)
};

// The end of the show whose clips are in timeline; musicSeconds is the module's length (< 0:
// no music).
ShowEnd findShowEnd(const Timeline& timeline, double musicSeconds);

// Frames a capture at fps starting at fromSeconds draws before the end: frame n plays at
// from + n * 1000 / fps ms; the first frame past the end is not drawn. 0 when the start is at or
// past the end (and for kNone).
int64_t framesBeforeEnd(const ShowEnd& end, int fps, double fromSeconds);

// What ends the show, for messages: "the end clip", "the music's end", "the last clip".
const char* showEndName(const ShowEnd& end);
