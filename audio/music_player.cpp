// Music layer: start-up checks, song table, the SDL device callback and the play-time clock.
#include "audio/music_player.h"

#include <SDL.h>
#include <libopenmpt/libopenmpt.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/module_file.h"

MusicPlayer musicPlayer;

namespace {

const char* const kErrorTexts[] = {
    "No errors",
    "Cannot call this command after FSOUND_Init.  Call FSOUND_Close first.",
    "This command failed because FSOUND_Init was not called",
    "Error initializing output device.",
    "The output device is already in use and cannot be reused.",
    "Playing the sound failed.",
    "Soundcard does not support the features needed for this soundsystem (16bit stereo output)",
    "Error setting cooperative level for hardware.",
    "Error creating hardware sound buffer.",
    "File not found",
    "Unknown file format",
    "Error loading file",
    "Not enough memory ",
    "The version number of this file format is not supported",
    "An invalid parameter was passed to this function",
    "Tried to use an EAX command on a non EAX enabled channel or output.",
    "Failed to allocate a new channel",
    "Recording not supported on this device",
    "Required Mediaplayer codec is not installed",
};
constexpr int kErrorCount = static_cast<int>(sizeof kErrorTexts / sizeof kErrorTexts[0]);
constexpr int kDeviceError = 3;
constexpr int kNoMemory = 12;

// Songs by handle - 1. Only the show's one module is ever loaded; the rest is headroom.
constexpr int kMaxSongs = 8;
openmpt_module* songs[kMaxSongs];
int songCount = 0;

MusicHooks hooks;
MusicOptions options;

// Shared with the device thread. The callback publishes how many frames of the song it has
// handed over and when; the reader takes both consistently through the sequence counter.
struct Device {
  SDL_AudioDeviceID id = 0;
  int bufferFrames = 0;
  std::atomic<openmpt_module*> playing{nullptr};
  std::atomic<uint32_t> sequence{0};
  std::atomic<int64_t> handedFrames{0};
  std::atomic<int64_t> handedAtNs{0};
};
Device device;
bool outputReady = false;  // the audio subsystem runs and the device opened at start-up

enum class ClockKind { Stopped, Device, Silent };

// Main-thread state of the running song's clock.
struct PlayState {
  ClockKind kind = ClockKind::Stopped;
  uint32_t handle = 0;
  double startMs = 0.0;      // song position at play start
  int64_t silentStartNs = 0;
  int32_t lastMs = 0;        // the last value returned: the clock never goes back
};
PlayState play;

int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void publishHanded(int64_t frames, int64_t atNs) {
  device.sequence.fetch_add(1);
  device.handedFrames.store(frames);
  device.handedAtNs.store(atNs);
  device.sequence.fetch_add(1);
}

void readHanded(int64_t* frames, int64_t* atNs) {
  for (;;) {
    const uint32_t before = device.sequence.load();
    if (before & 1u) continue;
    *frames = device.handedFrames.load();
    *atNs = device.handedAtNs.load();
    if (device.sequence.load() == before) return;
  }
}

// Device thread: renders the playing song into the buffer, silence when none plays.
void fillBuffer(void*, Uint8* stream, int length) {
  const size_t frames = static_cast<size_t>(length) / (2 * sizeof(int16_t));
  int16_t* out = reinterpret_cast<int16_t*>(stream);
  openmpt_module* song = device.playing.load();
  size_t done = 0;
  while (song && done < frames) {
    const size_t n = openmpt_module_read_interleaved_stereo(song, MusicSampleRate, frames - done,
                                                            out + 2 * done);
    if (n == 0) break;
    done += n;
  }
  std::memset(out + 2 * done, 0, (frames - done) * 2 * sizeof(int16_t));
  if (song) publishHanded(device.handedFrames.load() + static_cast<int64_t>(frames), nowNs());
}

// Opens the device with the song callback and starts it.
bool openDevice() {
  SDL_AudioSpec want{};
  SDL_AudioSpec have{};
  want.freq = MusicSampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = MusicDeviceFrames;
  want.callback = fillBuffer;
  // The real buffer size is taken as it comes, so the latency subtracted is the device's own.
  device.id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (!device.id) return false;
  device.bufferFrames = have.samples;
  SDL_PauseAudioDevice(device.id, 0);
  return true;
}

void closeDevice() {
  if (!device.id) return;
  SDL_CloseAudioDevice(device.id);
  device.id = 0;
}

// Start-up check of the output: the audio subsystem starts and the device opens. The device
// is closed again until the song plays: a device running from now on would first play out the
// silence it holds, and the song would start up to a buffer late.
int initOutput() {
  if (outputReady) return 0;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return kDeviceError;
  if (!openDevice()) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return kDeviceError;
  }
  closeDevice();
  outputReady = true;
  return 0;
}

openmpt_module* songFor(uint32_t handle) {
  if (handle == 0 || handle > static_cast<uint32_t>(songCount)) return nullptr;
  return songs[handle - 1];
}

void reportLoadFailure(const char* path, const std::string& why) {
  std::fprintf(stderr, "music: cannot load \"%s\": %s; the show plays on a silent clock\n", path,
               why.c_str());
}

// The clock starts on the asked time when the song got there (the nearest sample is within half
// of one), so a reading at once is that time; elsewhere (a song that ended) where it is.
double clockStartMs(double reachedSeconds, double askedSeconds) {
  const double asked = askedSeconds > 0.0 ? askedSeconds : 0.0;
  return std::fabs(reachedSeconds - asked) * MusicSampleRate <= 0.5 ? asked * 1000.0 : reachedSeconds * 1000.0;
}

double deviceHeardMs() {
  int64_t handed = 0;
  int64_t atNs = 0;
  readHanded(&handed, &atNs);
  return heardPositionMs(play.startMs, handed, device.bufferFrames,
                         static_cast<double>(nowNs() - atNs) * 1e-9, options.avOffsetMs);
}

}  // namespace

double heardPositionMs(double startMs, int64_t handedFrames, int bufferFrames,
                       double secondsSinceCallback, int32_t avOffsetMs) {
  if (handedFrames == 0) return startMs - avOffsetMs;
  // What was handed last starts sounding once the buffer before it has played out; between
  // callbacks the position moves on with the monotonic clock, by at most that one buffer.
  const double buffer = bufferFrames;
  const double since = std::fmin(std::fmax(secondsSinceCallback * MusicSampleRate, 0.0), buffer);
  const double heard = std::fmax(static_cast<double>(handedFrames) - buffer + since, 0.0);
  return startMs + heard * 1000.0 / MusicSampleRate - avOffsetMs;
}

const char* musicErrorText(int code) {
  return code >= 0 && code < kErrorCount ? kErrorTexts[code] : "Unknown error";
}

void setMusicHooks(const MusicHooks& h) { hooks = h; }

void startMusic(MusicPlayer& player, const MusicOptions& opts) {
  player.songHandle = 0;
  const uint32_t version = hooks.libraryVersion ? hooks.libraryVersion() : openmpt_get_library_version();
  if (version < RequiredOpenmptVersion) {
    std::printf("Error : You are using the wrong DLL version!  You should be using libopenmpt %s\n",
                RequiredOpenmptVersionText);
    std::exit(1);
  }
  options = opts;
  if (!opts.output) return;
  const int code = hooks.openOutput ? hooks.openOutput() : initOutput();
  if (code != 0) {
    std::printf("%s\n", musicErrorText(code));
    std::exit(1);
  }
}

uint32_t loadSong(const char* path) {
  if (songCount == kMaxSongs) {
    reportLoadFailure(path, musicErrorText(kNoMemory));
    return 0;
  }
  int code = 0;
  std::string why;
  std::vector<std::string> notes;
  openmpt_module* song = openModuleFile(path, &code, &why, &notes);
  if (!song) {
    reportLoadFailure(path, why);
    return 0;
  }
  // A module read only in part still plays; what the load noted is said once, here.
  for (const std::string& note : notes) std::fprintf(stderr, "music: \"%s\": %s\n", path, note.c_str());
  songs[songCount++] = song;
  return static_cast<uint32_t>(songCount);
}

void playSong(uint32_t handle) {
  openmpt_module* song = songFor(handle);
  play = PlayState{};
  play.handle = handle;
  play.startMs = options.fromSeconds * 1000.0;
  if (song && outputReady) {
    closeDevice();  // first, so no callback renders the song while it seeks
    // Exact to the sample, so the sound agrees with a capture started at the same moment.
    play.startMs = clockStartMs(seekModuleExact(song, options.fromSeconds, MusicSampleRate), options.fromSeconds);
    publishHanded(0, nowNs());
    device.playing.store(song);
    if (openDevice()) {
      play.kind = ClockKind::Device;
      return;
    }
    device.playing.store(nullptr);
    std::fprintf(stderr, "music: cannot open the output device; the show plays on a silent clock\n");
  }
  play.kind = ClockKind::Silent;
  play.silentStartNs = nowNs();
}

void seekSong(uint32_t handle, double seconds) {
  if (play.kind == ClockKind::Stopped || handle != play.handle) return;
  const double target = seconds > 0.0 ? seconds : 0.0;
  if (play.kind == ClockKind::Device) {
    // The device stays open: its callback is held off while the song moves, so the seek costs the
    // discarded frames and no device start-up.
    SDL_LockAudioDevice(device.id);
    play.startMs = clockStartMs(seekModuleExact(songFor(handle), target, MusicSampleRate), target);
    publishHanded(0, nowNs());
    SDL_UnlockAudioDevice(device.id);
  } else {
    play.startMs = target * 1000.0;
    play.silentStartNs = nowNs();
  }
  play.lastMs = 0;  // a seek may go back; from here on the clock is monotonic again
}

void setSongPaused(uint32_t handle, bool paused) {
  if (play.kind != ClockKind::Device || handle != play.handle) return;
  SDL_PauseAudioDevice(device.id, paused ? 1 : 0);
}

int32_t playTimeMs(uint32_t handle) {
  if (play.kind == ClockKind::Stopped || handle != play.handle) return 0;
  const double ms = play.kind == ClockKind::Device
                        ? deviceHeardMs()
                        : play.startMs + static_cast<double>(nowNs() - play.silentStartNs) * 1e-6;
  const double bounded = std::fmin(std::fmax(std::floor(ms), 0.0), 2147483647.0);
  int32_t t = static_cast<int32_t>(bounded);
  if (t < play.lastMs) t = play.lastMs;
  play.lastMs = t;
  return t;
}

double outputBufferMs() {
  return outputReady ? device.bufferFrames * 1000.0 / MusicSampleRate : 0.0;
}

void stopMusic() {
  closeDevice();
  if (outputReady) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  outputReady = false;
  device.bufferFrames = 0;
  device.playing.store(nullptr);
  publishHanded(0, 0);
  for (int i = 0; i < songCount; ++i) openmpt_module_destroy(songs[i]);
  songCount = 0;
  play = PlayState{};
}

bool replaceSong(uint32_t handle, const char* path, double seconds, std::string* why) {
  int code = 0;
  std::vector<std::string> notes;
  openmpt_module* next = openModuleFile(path, &code, why, &notes);
  if (!next) return false;
  for (const std::string& note : notes) std::fprintf(stderr, "music: \"%s\": %s\n", path, note.c_str());
  const double target = seconds > 0.0 ? seconds : 0.0;
  openmpt_module* previous = songFor(handle);
  if (!previous || handle != play.handle || play.kind == ClockKind::Stopped) {
    // Nothing of this handle plays (the show started without music): the module plays from here
    // as a song of its own, as playSong would start it at the target.
    if (songCount == kMaxSongs) {
      openmpt_module_destroy(next);
      *why = musicErrorText(kNoMemory);
      return false;
    }
    songs[songCount++] = next;
    const double from = options.fromSeconds;
    options.fromSeconds = target;
    playSong(static_cast<uint32_t>(songCount));
    options.fromSeconds = from;
    musicPlayer.songHandle = static_cast<uint32_t>(songCount);
    return true;
  }
  if (play.kind == ClockKind::Device) {
    // The callback is held off while the module is swapped and moved.
    SDL_LockAudioDevice(device.id);
    songs[handle - 1] = next;
    play.startMs = seekModuleExact(next, target, MusicSampleRate) * 1000.0;
    device.playing.store(next);
    publishHanded(0, nowNs());
    SDL_UnlockAudioDevice(device.id);
  } else {
    songs[handle - 1] = next;
    play.startMs = target * 1000.0;
    play.silentStartNs = nowNs();
  }
  play.lastMs = 0;
  openmpt_module_destroy(previous);
  return true;
}