// Live reload in --edit play: the reload session (edit/reload_session.h) wired to the player:
// messages into the edit session's message slot, a newly loaded compile into the session (its
// names for the overlay), a changed module swapped under the playing song at the transport's
// time. With --trace, every good reload prints when its first frame was presented.
#pragma once
#include <string>

class ReloadSession;

// Once the edit session has started (the song plays): watches the files of the loaded compile.
// A watcher that cannot start is reported in the message slot; the show plays on without reload.
void startLiveReload(const std::string& mainFile);

// Before each frame, after startLiveReload. Never waits for a compile.
void liveReloadFrame();

// The running session, null before startLiveReload or when it could not start (tests).
ReloadSession* liveReloadSession();

// Monotonic time (CLOCK_MONOTONIC, shared by every process of the machine) in ms of the
// presentation of the first frame drawn after the last good reload; 0 before one (benchmark).
double lastReloadPresentedMs();
