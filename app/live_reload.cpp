// The reload session of --edit play and its player-side hooks.
#include "app/live_reload.h"

#include <time.h>

#include <cstdio>
#include <optional>
#include <string>

#include "app/source_show.h"
#include "audio/module_length.h"
#include "audio/music_player.h"
#include "base/shared_state.h"
#include "edit/reload_session.h"
#include "edit/session.h"
#include "mesh/model_tables.h"

namespace {
constexpr const char* kDefaultModule = "data/kelvo[r]ama.xm";

std::optional<ReloadSession> g_reload;
int g_goodSeen = 0;
bool g_presentPending = false;
double g_presentedMs = 0.0;

double machineMonotonicMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) * 1e-6;
}

double g_musicSeconds = -1.0;  // length of the module playing (negative: unknown)

// The new module goes in under the playing song at the transport's time; at 0 when it became
// shorter than that time (a module that loops plays past its length, so only a change of length
// below the playhead counts). The transport then moves it to the exact sample (paused: when it
// resumes), so pause, loop and speed stay as they were.
bool reloadMusic(const showc::ShowSnapshot& next, std::string* error) {
  edit::Session& s = edit::session();
  const std::string path = next.musicPath.empty() ? kDefaultModule : next.musicPath;
  const int64_t now = s.transport.playTimeMs();
  std::string why;
  const double length = moduleLengthSeconds(path, &why);
  const bool shorter = length >= 0.0 && (g_musicSeconds < 0.0 || length < g_musicSeconds);
  const int64_t target = shorter && static_cast<double>(now) > length * 1000.0 ? 0 : now;
  if (!replaceSong(musicPlayer.songHandle, path.c_str(), static_cast<double>(target) / 1000.0, &why)) {
    *error = path + ": the new music cannot be loaded (" + why + "); the old music plays on";
    return false;
  }
  g_musicSeconds = length;
  if (target != now && s.hooks.preroll) s.hooks.preroll(target);
  s.transport.seekTo(target);
  return true;
}
}  // namespace

void startLiveReload(const std::string& mainFile) {
  edit::Session& s = edit::session();
  ReloadHooks hooks;
  hooks.reloadMusic = reloadMusic;
  hooks.setMessage = [](const std::string& message) {
    edit::Session& session = edit::session();
    session.message = message;
    session.messageWarning = !message.empty();
  };
  hooks.loaded = [](showc::CompiledShow&& show) {
    edit::Session& session = edit::session();
    // The fault is gone; a show that compiles with warnings shows the first of them, as at the
    // start, in the plain colour (the reload was good).
    if (!show.warnings.empty()) {
      session.message = show.warnings.front();
      session.messageWarning = false;
    }
    session.show = std::move(show);
  };
  std::string why;
  g_musicSeconds = s.show.musicSeconds >= 0.0 ? s.show.musicSeconds : moduleLengthSeconds(kDefaultModule, &why);
  g_reload.emplace();
  std::string error;
  if (!g_reload->start(mainFile, sourceCompileOptions(), s.show, hooks, &error)) {
    g_reload.reset();
    s.message = "live reload is off: " + error;
    s.messageWarning = true;
    std::fprintf(stderr, "%s\n", s.message.c_str());
    return;
  }
  if (traceOutput) std::fprintf(stderr, "edit: watching %zu files of %s\n", s.show.inputFiles.size(), mainFile.c_str());
}

void liveReloadFrame() {
  if (!g_reload) return;
  // The frame drawn after the last good reload has been presented by the time the next begins.
  if (g_presentPending) {
    g_presentPending = false;
    g_presentedMs = machineMonotonicMs();
    if (traceOutput) std::fprintf(stderr, "edit: reload %d presented at %.3f ms\n", g_goodSeen, g_presentedMs);
  }
  const int failedBefore = g_reload->failedReloads();
  g_reload->frame();
  if (g_reload->goodReloads() != g_goodSeen) {
    g_goodSeen = g_reload->goodReloads();
    g_presentPending = true;
    if (traceOutput) {
      const showc::ShowChanges& c = g_reload->lastChanges();
      std::string items;
      for (int t : c.textures) items += " texture " + std::to_string(t);
      for (int m : c.models)
        items += " model " + std::to_string(m) + " (" + std::to_string(surfaceTriangles[m].triangleCount) + " triangles)";
      std::fprintf(stderr, "edit: reload %d applied:%s%s%s%s%s%s, compile %.1f ms\n", g_goodSeen, c.project ? " project" : "",
                   c.texts ? " texts" : "", c.allTextures ? " all textures" : "", c.modelCount ? " model count" : "",
                   items.c_str(), c.music ? " music" : "", g_reload->lastCompileMs());
    }
  } else if (traceOutput && g_reload->failedReloads() != failedBefore) {
    std::fprintf(stderr, "edit: reload failed\n");
  }
}

ReloadSession* liveReloadSession() { return g_reload ? &*g_reload : nullptr; }

double lastReloadPresentedMs() { return g_presentedMs; }
