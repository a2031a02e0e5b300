// The steps of the first-frame load and the per-frame hooks, as the player wires them to the
// subsystems. Tests replace single steps.
#pragma once
#include <cstdint>
#include <functional>

struct LoadSteps {
  std::function<void()> resetTables;
  std::function<void()> loadProject;
  std::function<void()> buildTexOpPrograms;
  std::function<void()> loadAssets;
  std::function<void()> loadSong;
  std::function<void()> buildMaterialPrograms;
  std::function<void()> preroll;                // before the song starts: drawPreroll for the first frame
  std::function<void()> playSong;
  std::function<void()> presentLoadingScreen;  // swap the loading picture onto the screen
  std::function<void(uint32_t)> resetRenderTargets;  // blank again the render targets of a bit mask
  std::function<void()> frameStart;            // before a frame is drawn: edit mode's keys and clock
  std::function<void()> frameDrawn;            // after the timeline, before the read-back: the overlay
  std::function<void()> frameDone;             // after the timeline: capture read-back
};

// The player's steps; the player sets every entry (a no-op where nothing is to be done); an entry
// a test leaves empty is skipped.
LoadSteps& loadSteps();
