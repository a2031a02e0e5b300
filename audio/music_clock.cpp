#include "audio/music_clock.h"

float MusicClock = 0.0f;

namespace {
PlayTimeSource* g_source = nullptr;
}

float musicClockFor(int32_t playTimeMs) {
  // In 64 bits: a play time near the int range would overflow with the 80 ms added.
  const int64_t t = static_cast<int64_t>(playTimeMs) + 80;
  const double divisor = 60.0 * static_cast<double>(TimelineUnitMinutes) * 1000.0;
  return static_cast<float>(static_cast<double>(t) / divisor * static_cast<double>(ClockFactor));
}

void setPlayTimeSource(PlayTimeSource* source) { g_source = source; }
PlayTimeSource* playTimeSource() { return g_source; }

float updateMusicClock() {
  MusicClock = musicClockFor(g_source ? g_source->playTimeMs() : 0);
  return MusicClock;
}
