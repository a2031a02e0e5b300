// Music layer: libopenmpt decodes the module, an SDL audio device plays it at 44100 Hz stereo.
//
// Usage: startMusic(musicPlayer, options) once at start-up (exits 1 with the error line on
// standard output when the library or the output cannot be used); musicPlayer.songHandle =
// loadSong(path) after the load; playSong(handle) when the show starts; playTimeMs(handle) once
// per frame, or install a LivePlayTime as the clock's PlayTimeSource.
//
// The play time is what is heard: the audio handed to the device minus the device's buffer,
// interpolated between device callbacks with a monotonic clock, never going backwards. A song
// that cannot be loaded (handle 0), --mute, and a start-up without an output all play on a
// silent clock that advances in real time, so the show never freezes.
#pragma once
#include <cstdint>
#include <string>

#include "audio/music_clock.h"

// The one music record of the process. songHandle is 0 until a song is loaded.
struct MusicPlayer {
  uint32_t songHandle = 0;
};
extern MusicPlayer musicPlayer;

struct MusicOptions {
  bool output = true;        // false: no audio device at all (capture, mute); silent clock
  int32_t avOffsetMs = 0;    // --av-offset: extra latency of the user's output; the device
                             // clock reads this much earlier (the silent clock has no output)
  double fromSeconds = 0.0;  // the song, and the clock with it, starts here
};

constexpr int MusicSampleRate = 44100;
constexpr int MusicDeviceFrames = 1024;  // device buffer asked for, in sample frames

// The oldest libopenmpt the player works with: major << 24 | minor << 16 | patch.
constexpr uint32_t RequiredOpenmptVersion = 0x00060000;
constexpr const char* RequiredOpenmptVersionText = "0.6.0";

// Text of a music error code (0 to 18); "Unknown error" for any other.
const char* musicErrorText(int code);

// Test seam: replaces the library's version query and the opening of the output.
struct MusicHooks {
  uint32_t (*libraryVersion)() = nullptr;  // null: libopenmpt's own version
  int (*openOutput)() = nullptr;           // null: the SDL device; returns 0 or an error code
};
void setMusicHooks(const MusicHooks& hooks);

// Clears the song handle, checks the libopenmpt version and opens the output (when
// options.output). On failure prints the matching line to standard output and exits with 1.
void startMusic(MusicPlayer& player, const MusicOptions& options);

// Loads a module file. Returns its handle, or 0 after printing the file and the reason on stderr.
// A module read only in part loads, and what the load noted (libopenmpt's log and warnings; for
// an XM, where the file ends before its data) is printed on stderr once, a "music: "PATH": ..."
// line each.
uint32_t loadSong(const char* path);

// Starts playback at the start position. Handle 0 (or no output) starts the silent clock.
void playSong(uint32_t handle);

// Moves the playing song to the sample nearest seconds (row seek, then the frames up to the
// sample rendered and discarded) and restarts the clock there: the next reading is that time.
// The device stays open. The silent clock just restarts at seconds. Other handles: nothing.
void seekSong(uint32_t handle, double seconds);

// Replaces the module of a playing handle with the one at path and continues it at seconds
// (exact seek), on the same handle and the same output; the old module is freed. With no song
// playing on handle, the module starts at seconds as a new song (musicPlayer.songHandle is set).
// False with the reason when the file cannot be loaded: the old song plays on.
bool replaceSong(uint32_t handle, const char* path, double seconds, std::string* why);

// Holds or resumes the device's output (silence while held). The clock is not held: a caller
// that pauses keeps its own time and seeks back to it before resuming.
void setSongPaused(uint32_t handle, bool paused);

// Milliseconds of the song since play started (plus the start position); 0 before playSong or
// for a handle that is not playing. Monotonic. Call from one thread.
int32_t playTimeMs(uint32_t handle);

// The heard song position in ms: the start position plus the frames handed to the device minus
// its buffer, moved on by the time since the last callback (at most one buffer), minus the
// av offset. Pure; the live clock floors it, keeps it >= 0 and never lets it go back.
double heardPositionMs(double startMs, int64_t handedFrames, int bufferFrames,
                       double secondsSinceCallback, int32_t avOffsetMs);

// Length in ms of the device buffer obtained (0 without a device).
double outputBufferMs();

// Closes the device and frees every song; startMusic may be called again (tests, tear-down).
void stopMusic();

// The live clock source: the play time of the player's song.
class LivePlayTime : public PlayTimeSource {
 public:
  explicit LivePlayTime(const MusicPlayer& player) : player_(player) {}
  int32_t playTimeMs() override { return ::playTimeMs(player_.songHandle); }

 private:
  const MusicPlayer& player_;
};
