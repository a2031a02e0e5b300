// Render window and message pump: builds the window (again after a display-mode toggle), sets the
// fixed GL state, pumps events and drives one frame per pass over an empty queue.
#pragma once
#include <cstdint>

struct RenderWindow {
  const char* className = "OpenGL";
  const char* title = "demo";
  uint32_t width = 1024;
  uint32_t height = 768;
  int32_t colourDepth = 32;
  int32_t fullscreen = 0;
  int32_t visible = 0;
};

// What one frame does; the frame driver in the player, something smaller in tests.
using FrameFn = void (*)();

// The outer loop of the entry point: while the run flag holds, create a window with the current
// fullscreen request, initialise GL, pump until it ends, tear down. Returns the exit code.
int runRenderWindows(RenderWindow& window, FrameFn frame);

// Reshape to a window size: viewport, 60-degree projection with aspect w/h, identity modelview.
void reshape(int width, int height);

// The fixed GL state of a new window (texturing, clear values, depth test, hints, sphere-map
// generation mode, normalisation). Needs a current GL context.
void applyFixedGlState();

// Ends the show from inside a frame: capture files are finished, then the process exits with code.
[[noreturn]] void endShow(int code);
using EndShowHook = void (*)();
void setEndShowHook(EndShowHook hook);

// Ends the show because SIGTERM or SIGINT asked it to: the stop hook finishes capture files and
// says what they hold, and the process exits with the code it returns (without a hook: a line
// on stderr and 128 + signal, as a shell reports a process a signal ended).
[[noreturn]] void stopShow(int signal);
using StopShowHook = int (*)(int signal);
void setStopShowHook(StopShowHook hook);

// stopShow when a stop signal has come; the load calls it between its steps and items.
void stopIfAsked();
