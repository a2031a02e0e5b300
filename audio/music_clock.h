// MusicClock: the single time base of the show, derived once per frame from the music's play time.
//
// MusicClock = (playTime + 80) / (60 * TimelineUnitMinutes * 1000) * ClockFactor, in double,
// stored as float. TimelinePosition = MusicClock / ClockFactor: one unit is three minutes of music.
#pragma once
#include <cstdint>

constexpr float TimelineUnitMinutes = 3.0f;
constexpr float ClockFactor = 0.5f;

// Where the play time comes from: the music player live, the frame counter in capture, a fixed
// value in tests.
class PlayTimeSource {
 public:
  virtual ~PlayTimeSource() = default;
  virtual int32_t playTimeMs() = 0;  // milliseconds of the song since play started
};

extern float MusicClock;

// The clock formula for a play time in ms (pure).
float musicClockFor(int32_t playTimeMs);

// Installs the source the clock update reads (not owned). Null: play time 0.
void setPlayTimeSource(PlayTimeSource* source);
PlayTimeSource* playTimeSource();

// Reads the play time from the installed source, stores and returns the new MusicClock.
float updateMusicClock();

// MusicClock / ClockFactor, as the timeline compares it with clip spans.
inline float timelinePosition() { return MusicClock / ClockFactor; }
