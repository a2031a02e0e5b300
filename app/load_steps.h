// The steps of the first-frame load and the per-frame hooks, as the player wires them to the
// subsystems. Tests replace single steps.
#pragma once
#include <functional>

struct LoadSteps {
  std::function<void()> resetTables;
  std::function<void()> loadProject;
  std::function<void()> buildTexOpPrograms;
  std::function<void()> loadAssets;
  std::function<void()> loadSong;
  std::function<void()> buildMaterialPrograms;
  std::function<void()> playSong;
  std::function<void()> presentLoadingScreen;  // swap the loading picture onto the screen
  std::function<void()> frameDone;             // after the timeline: capture read-back
};

// The player's steps; every entry is set (a no-op where nothing is to be done).
LoadSteps& loadSteps();
