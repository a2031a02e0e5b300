// Platform layer: the render window and its GL context, events, key state, message boxes,
// the display-mode toggle signal and GL entry-point lookup. The only code that talks to SDL.
//
// Usage: initVideo(); createGlWindow(...); then per frame pollEvent(...) until Event::None,
// draw, swapBuffers(); destroyGlWindow() at the end. Headless runs set SDL_VIDEODRIVER=offscreen.
#pragma once
#include <string>

namespace platform {

// Starts SDL's video subsystem. False with a reason when no video driver can be opened.
bool initVideo(std::string* error);

struct WindowConfig {
  const char* title = "demo";
  int width = 1024;
  int height = 768;
  bool fullscreen = false;  // display-mode switch to width x height, 32-bit
  bool hidden = false;      // tests: an offscreen window that is never shown
  // The screen has no alpha: the show was made for a framebuffer without it, where a blend that
  // reads the destination alpha sees 1. Tests that read back the alpha a shader wrote ask for 8.
  int alphaBits = 0;
};

// OkNewContext: the window is made, but the context kept from the previous window could not be
// made current on it, so a new context was made; every GL object of the old one is gone.
enum class CreateResult { Ok, OkNewContext, ModeSwitchFailed, CreationFailed };

// Creates a borderless window with a compatibility-profile GL context (8-bit red, green and blue,
// config.alphaBits of alpha, 16-bit depth, double buffer) and makes the context current. On failure nothing is left behind.
CreateResult createGlWindow(const WindowConfig& config);

// Destroys the window, restores the desktop mode and the cursor, and releases the context unless
// keepContext: a window created next then makes the kept context current, so textures, display
// lists and programs made in it stay valid.
void destroyGlWindow(bool keepContext = false);
bool hasGlWindow();

// Tests: gives back initVideo's hold on the GL library, so that (as SDL does by default) the
// library, and with EGL every context, goes with the last window; a rebuilt window then needs a
// new context.
void releaseGlLibraryHold();

void swapBuffers();
void drawableSize(int* width, int* height);

enum class Event { None, Quit, Minimised, Restored, Resized, ToggleDisplayMode };

// Next event, or Event::None when the queue is empty. block: wait for one (used while minimised).
// For Resized, width and height receive the new drawable size.
Event pollEvent(bool block, int* width, int* height);

// Key presses, for edit mode's transport: pollEvent records each press it passes (held arrow
// keys repeat; the others count once), keeping the latest kKeyPressQueue. Normal play never
// reads them.
enum class Key { Other, Space, Left, Right, PageUp, PageDown, Home, LeftBracket, RightBracket, L, Minus, Equals, Tab };
struct KeyPress {
  Key key = Key::Other;
  bool shift = false;
};
constexpr int kKeyPressQueue = 32;
bool nextKeyPress(KeyPress* press);  // the oldest press not yet read; false when none
void clearKeyPresses();

bool escapeDown();          // Escape is held at this moment
void disableScreenSaver();
void showCursor(bool show);

// A message box with the caption and text (warning icon when warning), also written to stderr.
void messageBox(const char* caption, const char* text, bool warning);

// Address of a GL entry point of the current context, or null.
void* glProcAddress(const char* name);

// SIGUSR1 requests the display-mode toggle; the handler only sets a flag that pollEvent turns
// into Event::ToggleDisplayMode.
void installToggleSignal();

// SIGTERM and SIGINT ask the player to stop: the handler only records the signal (and puts the
// default action back, so a second one ends the process at once); pollEvent then returns
// Event::Quit. SDL's own handlers for them are turned off by initVideo.
void installStopSignals();
int stopSignal();  // the signal that asked to stop, or 0

// Milliseconds of a monotonic clock (SDL performance counter).
double monotonicMs();

}  // namespace platform
