/*
 * Runs the edit session around each drawn frame and works out the play times at which clips begin.
 * frameStart records the frame time, drains the key presses into the transport, then carries out
 * at most one key jump and one loop jump; frameDrawn turns the resulting state into overlay text.
 * A jump draws its pre-roll before the final seek, while a key first moves just the transport and
 * parks its target in pendingJumpMs. The global timeline is read here but not changed.
 */
#include "edit/session.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "audio/music_clock.h"
#include "clips/clips.h"
#include "platform/platform.h"
#include "project/timeline.h"

namespace edit {

namespace {

// Indexed by the clip's type number, so the order matters; composeText also relies on 0 being the
// scene type.
constexpr const char* kClipTypeNames[] = {"scene",   "nothing",     "quad echo", "end",  "warped planes",
                                          "clear",   "colour mask", "logic op",  "grab"};
constexpr int kClipTypeNameCount = sizeof kClipTypeNames / sizeof kClipTypeNames[0];

Session g_session;

// The upper clamp leaves room below INT32_MAX for the 80 ms the clock formula adds. Beyond it the
// position stops growing, which clipStartMs has to stay clear of.
float positionAt(int64_t ms) {
  return musicClockFor(static_cast<int32_t>(ms < 0 ? 0 : ms > INT32_MAX - 100 ? INT32_MAX - 100 : ms)) / ClockFactor;
}

// Jumps to ms: the pre-roll for that moment first, then the music, so the first frame drawn after
// it is the one at ms.
void jumpTo(Session& s, int64_t ms) {
  if (ms < 0) ms = 0;
  if (s.hooks.preroll) s.hooks.preroll(ms);
  s.transport.seekTo(ms);
}

// Minutes are not wrapped into hours: 83456 gives 01:23.456 and 6000000 gives 100:00.000. A
// negative time, such as a loop point not yet set, shows as dashes.
void writeTime(char* out, size_t size, int64_t ms) {
  if (ms < 0) {
    std::snprintf(out, size, "--:--.---");
    return;
  }
  std::snprintf(out, size, "%02lld:%02lld.%03lld", static_cast<long long>(ms / 60000),
                static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
}

// The result points into names or is the fallback itself, so use it before names changes.
const char* nameOr(const std::vector<std::string>& names, int32_t i, const char* fallback) {
  return i >= 0 && static_cast<size_t>(i) < names.size() && !names[i].empty() ? names[i].c_str() : fallback;
}

void composeText(Session& s, OverlayText& text) {
  text.clear();
  const int32_t now = s.transport.playTimeMs();
  char time[32], in[32], out[32];
  writeTime(time, sizeof time, now);
  text.add("%s  position %.6f", time, static_cast<double>(timelinePosition()));
  const Transport& t = s.transport;
  writeTime(in, sizeof in, t.loopIn());
  writeTime(out, sizeof out, t.loopOut());
  text.add("%s  speed 1/%d  loop %s - %s %s", t.paused() ? "paused " : "playing", 1 << t.speedShift(), in, out,
           t.loopOn() ? (t.loopValid() ? "on" : "on (no span)") : "off");
  const float position = timelinePosition();
  const int clipCount = timeline.clipCount < kMaxClips ? timeline.clipCount : kMaxClips;
  for (int32_t layer = 0; layer < kClipLayers; ++layer) {
    for (int32_t j = 0; j < clipCount; ++j) {
      const Clip& clip = timeline.clips[j];
      // The start is exclusive and the end inclusive: with one clip ending at 0.5 and the next
      // starting there, position 0.5 lists just the first.
      if (clip.layer != layer || !(clip.start < position && position <= clip.end)) continue;
      const char* type = clip.type >= 0 && clip.type < kClipTypeNameCount ? kClipTypeNames[clip.type] : "unknown";
      if (clip.type == 0) {
        const auto scene = static_cast<int32_t>(clip.params[0].f);
        const auto view = static_cast<int32_t>(clip.params[1].f);
        // A named empty list lets views bind by reference on both branches instead of copying the
        // view names.
        static const std::vector<std::string> kNone;
        const showc::ShowNames& names = s.show.names;
        const std::vector<std::string>& views =
            scene >= 0 && static_cast<size_t>(scene) < names.inScene.size() ? names.inScene[scene].views : kNone;
        text.add("layer %d  %s %s / %s", layer, type, nameOr(names.scenes, scene, "(unnamed)"),
                 nameOr(views, view, "(unnamed view)"));
      } else {
        text.add("layer %d  %s", layer, type);
      }
    }
  }
  const FrameStats& f = s.stats;
  text.add("%d fps  frame %.1f ms  mean %.1f  worst %.1f", f.framesPerSecond, f.lastMs, f.meanMs, f.worstMs);
  if (!s.message.empty()) {
    // The first line of the message, as far as it fits.
    char line[kOverlayColumns + 1];
    size_t n = 0;
    while (n < s.message.size() && n < kOverlayColumns && s.message[n] != '\n') {
      line[n] = s.message[n];
      ++n;
    }
    line[n] = '\0';
    // The flag is set only when add raised the count, because before is the new line's index only
    // then. Passing the message through "%s" keeps a percent sign in it from being read as a
    // format.
    const int before = text.count;
    text.add("%s", line);
    if (text.count > before) text.warning[before] = s.messageWarning;
  }
}

}  // namespace

// Frame starts go into a ring, and the figures come from walking it backwards. The first call has
// no predecessor, so its interval is 0.
void FrameStats::add(double nowMs) {
  const double previous = count > 0 ? ends[(next + kRing - 1) % kRing] : nowMs;
  ends[next] = nowMs;
  next = (next + 1) % kRing;
  if (count < kRing) ++count;
  lastMs = nowMs - previous;
  // Intervals of the frames that began within the last second.
  int frames = 0;
  double sum = 0.0, worst = 0.0;
  // Each interval needs two stamps, hence the start at 1. Stamps 0, 16 and 36 give intervals 20
  // and 16: 2 frames, mean 18, worst 20. A full ring limits the count to 511.
  for (int i = 1; i < count; ++i) {
    const double later = ends[(next + kRing - i) % kRing];
    const double earlier = ends[(next + kRing - i - 1) % kRing];
    if (nowMs - later > 1000.0) break;
    const double interval = later - earlier;
    sum += interval;
    if (interval > worst) worst = interval;
    ++frames;
  }
  framesPerSecond = frames;
  meanMs = frames ? sum / frames : 0.0;
  worstMs = worst;
}

Session& session() { return g_session; }

void seekTo(Session& s, int64_t ms) { jumpTo(s, ms); }

void start(Session& s, const MusicCalls& music, int32_t avOffsetMs) {
  s.transport.attach(music, avOffsetMs);
  s.started = true;
  // Reaching the end clip holds the picture there instead of ending the program.
  setShowEndHandler([] { session().transport.hold(); });
}

namespace {
// A key's jump: the transport moves at once (the next key reads the new time), the pre-roll waits
// for the end of the frame's keys, so held arrow keys cost one pre-roll a frame.
void keyJump(Session& s, int64_t ms) {
  // Clamped because a negative pendingJumpMs means that no jump is waiting.
  s.pendingJumpMs = ms < 0 ? 0 : ms;
  s.transport.seekTo(s.pendingJumpMs);
}
}  // namespace

void handleKey(Session& s, const platform::KeyPress& key) {
  using platform::Key;
  Transport& t = s.transport;
  const int64_t now = t.playTimeMs();
  switch (key.key) {
    case Key::Space: t.togglePause(); break;
    case Key::Left: keyJump(s, now - (key.shift ? 10000 : 1000)); break;
    case Key::Right: keyJump(s, now + (key.shift ? 10000 : 1000)); break;
    case Key::PageUp: {
      const int64_t ms = previousClipStartMs(now);
      // With no earlier clip start this goes to 0, whereas PageDown stays put when there is no
      // later one.
      keyJump(s, ms >= 0 ? ms : 0);
      break;
    }
    case Key::PageDown: {
      const int64_t ms = nextClipStartMs(now);
      if (ms >= 0) keyJump(s, ms);
      break;
    }
    case Key::Home: keyJump(s, 0); break;
    case Key::LeftBracket: t.setLoopIn(); break;
    case Key::RightBracket: t.setLoopOut(); break;
    case Key::L: t.toggleLoop(); break;
    case Key::Minus: t.slower(); break;
    case Key::Equals: t.faster(); break;
    case Key::Tab: s.overlay.visible = !s.overlay.visible; break;
    case Key::Other: break;
  }
}

void frameStart(Session& s) {
  s.stats.add(platform::monotonicMs());
  platform::KeyPress key;
  while (platform::nextKeyPress(&key)) handleKey(s, key);
  // The transport was already moved by the key, but jumpTo seeks again after the pre-roll so that
  // the time spent drawing it does not advance the playhead. Three Right presses while paused at
  // 5000 pre-roll once, at 8000.
  if (s.pendingJumpMs >= 0) {
    jumpTo(s, s.pendingJumpMs);
    s.pendingJumpMs = -1;
  }
  // Asked after the key jump, so a key that lands at or past the out point loops back in the same
  // frame.
  const int64_t back = s.transport.loopJump();
  if (back >= 0) jumpTo(s, back);
}

void frameDrawn(Session& s, int windowWidth, int windowHeight) {
  if (!s.overlay.visible) return;
  static OverlayText text;
  composeText(s, text);
  s.overlay.draw(text, windowWidth, windowHeight);
}

void applyShow(Session& s, showc::CompiledShow&& show, const std::string& message) {
  std::string why;
  // The hook sees the show before it is moved from; on refusal the old show stays and the hook's
  // reason replaces the caller's message. Without a hook the show is simply kept.
  if (s.hooks.reload && !s.hooks.reload(show, &why)) {
    s.message = why;
    return;
  }
  s.show = std::move(show);
  s.message = message;
}

int64_t clipStartMs(float start) {
  // A finite start before the first position is already running at 0; NaN and both infinities give
  // -1.
  if (!std::isfinite(start) || start < positionAt(0)) return start < positionAt(0) && std::isfinite(start) ? 0 : -1;
  // ms = start * 180000 - 80 by the clock formula; the float rounding is settled by testing.
  const double guess = static_cast<double>(start) * (60.0 * TimelineUnitMinutes * 1000.0) - 80.0;
  // Keeps the search below the clamp in positionAt, where stepping forward would no longer change
  // the position.
  if (guess > INT32_MAX - 1000.0) return -1;
  int64_t ms = static_cast<int64_t>(std::floor(guess)) - 2;
  if (ms < 0) ms = 0;
  // For start 0.5 the guess is 89920, so the search begins at 89918. It steps forward at most 16
  // ms to get past start, then back to the earliest ms that still is; if the steps did not
  // suffice, the result is -1.
  for (int i = 0; i < 16 && !(positionAt(ms) > start); ++i) ++ms;
  while (ms > 0 && positionAt(ms - 1) > start) --ms;
  return positionAt(ms) > start ? ms : -1;
}

int64_t nextClipStartMs(int64_t ms) {
  int64_t best = -1;
  const int count = timeline.clipCount < kMaxClips ? timeline.clipCount : kMaxClips;
  // Looks at every clip, so the table need not be sorted by start. The strict comparison makes a
  // repeated key move on from a clip start it has just reached.
  for (int32_t j = 0; j < count; ++j) {
    const int64_t at = clipStartMs(timeline.clips[j].start);
    if (at > ms && (best < 0 || at < best)) best = at;
  }
  return best;
}

int64_t previousClipStartMs(int64_t ms) {
  int64_t best = -1;
  const int count = timeline.clipCount < kMaxClips ? timeline.clipCount : kMaxClips;
  for (int32_t j = 0; j < count; ++j) {
    const int64_t at = clipStartMs(timeline.clips[j].start);
    // From 10000, a clip at 9600 is within the slack and is skipped in favour of one at 4000; from
    // 10200 it is taken.
    if (at >= 0 && at < ms - kPreviousSlackMs && at > best) best = at;
  }
  return best;
}

}  // namespace edit
