// The launcher window: resolution, Fullscreen, Run / Exit.
#pragma once
#include "app/launcher_state.h"

// Shows the launcher and runs its own main loop until it is closed. Returns false, with the
// state's values untouched (empty text, both flags 0), when no display can be opened.
bool runLauncher(LauncherState& state);
