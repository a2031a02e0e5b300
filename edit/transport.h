// Edit mode's transport: the play time frames are drawn at, under pause, seeks, a loop and a
// slower speed, kept in step with the music.
//
// Usage: attach(music) once the song plays, install the transport as the PlayTimeSource; before
// each frame ask loopJump(). A jump (seekTo) wants a pre-roll drawn first.
//
// At speed 1 and playing, the time is the music's own clock. Paused, it holds exactly (a paused
// frame is redrawn at the same time) and the music is silent. Slower than 1 the picture runs on
// the monotonic clock times the speed and the music is silent (pitching it down is not wanted).
// Whenever the music starts again it is first moved to the exact sample of the time shown.
#pragma once
#include <cstdint>

#include "audio/music_clock.h"

namespace edit {

// The music calls the transport makes: the player's song, or recorders in tests.
struct MusicCalls {
  int32_t (*playTimeMs)() = nullptr;  // the music's clock (what is heard)
  void (*seek)(double seconds) = nullptr;  // exact seek; the clock restarts there
  void (*pause)(bool paused) = nullptr;    // silence or resume the output
  double (*nowMs)() = nullptr;             // a monotonic clock in ms
};

constexpr int kSlowestSpeedShift = 3;  // 1/8

class Transport : public PlayTimeSource {
 public:
  // The music to follow; avOffsetMs is the output's extra latency that its clock subtracts.
  void attach(const MusicCalls& music, int32_t avOffsetMs);

  int32_t playTimeMs() override;  // the time of the frame to draw

  // Key actions.
  void togglePause();
  void seekTo(int64_t ms);        // to ms (at least 0), the music to its exact sample
  void slower();                  // halve the speed, down to 1/8
  void faster();                  // double it, up to 1
  void setLoopIn();               // loop points at the playhead
  void setLoopOut();
  void toggleLoop();

  // Before each frame: with the loop on and the playhead at or past its out point, the in point
  // to jump back to (the caller pre-rolls, then seekTo); -1 otherwise.
  int64_t loopJump();

  // Holds the picture where it is (the end of the show in edit mode).
  void hold();

  bool paused() const { return paused_; }
  int speedShift() const { return speedShift_; }  // speed = 1 / 2^shift
  bool loopOn() const { return loopOn_; }
  int64_t loopIn() const { return loopIn_; }    // -1 until set
  int64_t loopOut() const { return loopOut_; }
  bool loopValid() const { return loopIn_ >= 0 && loopOut_ > loopIn_; }

 private:
  bool followsMusic() const { return !paused_ && speedShift_ == 0; }
  void anchorHere(int64_t ms);  // the free-running clock restarts at ms now
  void startMusicAt(int64_t ms);
  void silenceMusic(bool silent);

  MusicCalls music_{};
  int32_t avOffsetMs_ = 0;
  bool paused_ = false;
  bool musicSilent_ = false;
  int speedShift_ = 0;
  int64_t anchorMs_ = 0;     // paused or slow: the time at anchorWallMs_
  double anchorWallMs_ = 0.0;
  int32_t lastMs_ = 0;
  bool loopOn_ = false;
  int64_t loopIn_ = -1, loopOut_ = -1;
};

}  // namespace edit
