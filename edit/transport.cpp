/*
 * Derives the play time from either the music's clock or an anchor pair of play time and wall
 * time. Actions that change pause or speed read the time first, change the state, then re-anchor
 * at that time, so the picture does not jump. The music is sought and resumed only when the new
 * state follows it.
 */
#include "edit/transport.h"

#include <cmath>

namespace edit {

namespace {
int32_t clampMs(int64_t ms) { return static_cast<int32_t>(ms < 0 ? 0 : ms > INT32_MAX ? INT32_MAX : ms); }
}  // namespace

void Transport::attach(const MusicCalls& music, int32_t avOffsetMs) {
  music_ = music;
  avOffsetMs_ = avOffsetMs;
}

int32_t Transport::playTimeMs() {
  if (followsMusic()) {
    lastMs_ = music_.playTimeMs ? music_.playTimeMs() : 0;
  } else if (paused_) {
    lastMs_ = clampMs(anchorMs_);
  } else {
    const double elapsed = music_.nowMs ? music_.nowMs() - anchorWallMs_ : 0.0;
    // Anchored at 10000 with shift 2, 1000 ms of wall time gives 10250.
    lastMs_ = clampMs(anchorMs_ + static_cast<int64_t>(std::floor(elapsed / (1 << speedShift_))));
  }
  return lastMs_;
}

void Transport::anchorHere(int64_t ms) {
  anchorMs_ = ms < 0 ? 0 : ms;
  anchorWallMs_ = music_.nowMs ? music_.nowMs() : 0.0;
}

// The music's clock reads its position less the av offset; to show ms it plays ms + offset.
void Transport::startMusicAt(int64_t ms) {
  // Seeking before unsilencing keeps the old position from being heard.
  if (music_.seek) music_.seek(static_cast<double>(ms + avOffsetMs_) / 1000.0);
  silenceMusic(false);
}

void Transport::silenceMusic(bool silent) {
  // Passes on changes only, so repeated calls do not reach the output.
  if (silent == musicSilent_) return;
  musicSilent_ = silent;
  if (music_.pause) music_.pause(silent);
}

void Transport::togglePause() {
  const int32_t now = playTimeMs();
  paused_ = !paused_;
  anchorHere(now);
  if (paused_) {
    // Resuming at a slower speed leaves the music silent.
    silenceMusic(true);
  } else if (speedShift_ == 0) {
    startMusicAt(now);
  }
}

void Transport::seekTo(int64_t ms) {
  const int64_t target = clampMs(ms);
  anchorHere(target);
  if (followsMusic()) startMusicAt(target);
  lastMs_ = static_cast<int32_t>(target);
}

void Transport::slower() {
  if (speedShift_ == kSlowestSpeedShift) return;
  const int32_t now = playTimeMs();
  ++speedShift_;
  anchorHere(now);
  silenceMusic(true);
}

void Transport::faster() {
  if (speedShift_ == 0) return;
  const int32_t now = playTimeMs();
  --speedShift_;
  anchorHere(now);
  if (followsMusic()) startMusicAt(now);
}

void Transport::setLoopIn() { loopIn_ = playTimeMs(); }
void Transport::setLoopOut() { loopOut_ = playTimeMs(); }
void Transport::toggleLoop() { loopOn_ = !loopOn_; }

int64_t Transport::loopJump() {
  // An unset or reversed span never jumps.
  if (!loopOn_ || !loopValid() || playTimeMs() < loopOut_) return -1;
  return loopIn_;
}

void Transport::hold() {
  // Without this check a second call would resume play.
  if (paused_) return;
  togglePause();
}

}  // namespace edit
