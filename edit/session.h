// The edit session: a show played from its source with the transport keys and the overlay.
//
// Usage (the player, in edit mode only): fill session().show and the hooks, then start() once the
// song plays, install session().transport as the play-time source, call frameStart() before and
// frameDrawn() after each frame's timeline. Normal play and capture never come here.
//
// The session holds the compiled show that is loaded (show). applyShow() is where a newly
// compiled show comes in: it is kept, and the player's reload hook loads it. message is the last
// compile or load message, shown by the overlay.
#pragma once
#include <cstdint>
#include <string>

#include "compiler/compile.h"
#include "edit/overlay.h"
#include "edit/transport.h"
#include "platform/platform.h"

namespace edit {

// What the session calls in the player.
struct Hooks {
  // Draws the pre-roll before a frame at play time ms (frames on a 60 a second grid), render
  // targets that nothing earlier writes made blank. Needs the GL context.
  void (*preroll)(int64_t ms) = nullptr;
  // Loads a compiled show into the running player in place of the one loaded. False with the
  // message when it cannot be loaded; the old show then stays.
  bool (*reload)(const showc::CompiledShow& show, std::string* message) = nullptr;
};

// Frame times over the last second, for the overlay.
struct FrameStats {
  static constexpr int kRing = 512;
  double ends[kRing] = {};  // monotonic ms of each frame's start
  int count = 0, next = 0;
  double lastMs = 0.0, meanMs = 0.0, worstMs = 0.0;
  int framesPerSecond = 0;
  void add(double nowMs);  // one frame began at nowMs: updates the figures
};

struct Session {
  std::string source;          // SRC as given on the command line
  showc::CompiledShow show;    // the compiled show that is loaded
  std::string message;         // the last compile or load message ("" none)
  bool messageWarning = false; // the message reports a fault: drawn in the warning colour
  Hooks hooks;
  Transport transport;
  Overlay overlay;
  FrameStats stats;
  bool started = false;
  int64_t pendingJumpMs = -1;  // a key jumped here: the pre-roll is drawn before the frame
};

Session& session();

// Once the song plays: attaches the transport to the music and makes the end of the show hold.
void start(Session& s, const MusicCalls& music, int32_t avOffsetMs);

// Before a frame: reads the key presses and acts on them, jumps at the loop's end, pre-rolls
// after any jump. Needs the GL context (the pre-roll draws).
void frameStart(Session& s);

// After the frame's timeline: the overlay when it is on. Needs the GL context.
void frameDrawn(Session& s, int windowWidth, int windowHeight);

// Jumps to play time ms as a seek key does: the pre-roll of that moment, then the music to its
// exact sample; the next frame drawn is the one at ms.
void seekTo(Session& s, int64_t ms);

// A key press, as frameStart handles it: a jump moves the transport at once and leaves the
// pre-roll to frameStart (tests and benchmarks call frameStart, or seekTo, after it).
void handleKey(Session& s, const platform::KeyPress& key);

// A newly compiled show: loaded through the reload hook and kept when it loads; message tells
// which (an empty message clears it).
void applyShow(Session& s, showc::CompiledShow&& show, const std::string& message);

// The first play time (whole ms) at which a clip starting at timeline position start runs
// (the timeline runs it strictly after its start): 0 for a start before the song's first
// position, -1 for one that is not finite or lies beyond the clock's range.
int64_t clipStartMs(float start);

// The next clip start after play time ms on any layer, or the previous one (more than
// kPreviousSlackMs before ms, so that pressing again keeps going back). -1 when there is none.
constexpr int64_t kPreviousSlackMs = 500;
int64_t nextClipStartMs(int64_t ms);
int64_t previousClipStartMs(int64_t ms);

}  // namespace edit
