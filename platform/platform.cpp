/*
 * Keeps one SDL window, one GL context and a small key queue in file-level variables, and turns
 * SDL's event stream and POSIX signals into the program's own events. Video must be started before
 * a window is made; the context can outlive its window and be attached to the next one. Signal
 * handlers only set flags, which pollEvent reads on the caller's thread. The same pollEvent call
 * feeds key presses into a ring that nextKeyPress drains.
 */
#include "platform/platform.h"

#include <SDL2/SDL.h>
#include <csignal>
#include <cstdio>

namespace {
SDL_Window* g_window = nullptr;
// May be non-null while g_window is null: destroyGlWindow(true) leaves it here for the next
// createGlWindow.
SDL_GLContext g_context = nullptr;
bool g_fullscreen = false;
// Written inside signal handlers, where volatile sig_atomic_t is the type that can be stored to
// portably.
volatile std::sig_atomic_t g_toggleRequested = 0;
volatile std::sig_atomic_t g_stopSignal = 0;

void onToggleSignal(int) { g_toggleRequested = 1; }
void onStopSignal(int sig) {
  // The first signal wins: SIGTERM followed by SIGINT still reports SIGTERM.
  if (g_stopSignal == 0) g_stopSignal = sig;
}
}  // namespace

namespace platform {

bool initVideo(std::string* error) {
  // The early return also skips the library load below, so repeated calls do not add further
  // holds.
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  // SIGINT and SIGTERM are the player's (installStopSignals), not turned into SDL_QUIT events.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (error) *error = SDL_GetError();
    return false;
  }
  // SDL unloads the GL library when its last GL window goes; with EGL (the offscreen driver,
  // Wayland) that ends the display and with it every context. Holding one load of our own keeps
  // the context that a rebuilt window (the display-mode toggle) makes current again.
  if (SDL_GL_LoadLibrary(nullptr) != 0) std::fprintf(stderr, "GL library: %s\n", SDL_GetError());
  return true;
}

CreateResult createGlWindow(const WindowConfig& config) {
  // SDL reads these attributes when it creates the window and context, so they have to be set
  // before SDL_CreateWindow.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  // No alpha bits for the player: a blend that reads the destination alpha (DST_ALPHA,
  // ONE_MINUS_DST_ALPHA, SRC_ALPHA_SATURATE) then sees 1, and a screen copy has alpha 1, whatever
  // was drawn before. The texture generator draws into targets of its own, which keep alpha.
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, config.alphaBits);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS;
  flags |= config.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
  g_window = SDL_CreateWindow(config.title, 0, 0, config.width, config.height, flags);
  if (!g_window) return CreateResult::CreationFailed;

  if (config.fullscreen) {
    SDL_DisplayMode mode = {};
    mode.format = SDL_PIXELFORMAT_RGB888;
    mode.w = config.width;
    mode.h = config.height;
    SDL_DisplayMode closest;
    // SDL may offer a larger mode than the one asked for. If 1024x768 is requested and 1280x1024
    // comes back, the size test rejects it and the caller gets ModeSwitchFailed, not a picture at
    // another size.
    if (!SDL_GetClosestDisplayMode(0, &mode, &closest) || closest.w != config.width ||
        closest.h != config.height || SDL_SetWindowDisplayMode(g_window, &closest) != 0 ||
        SDL_SetWindowFullscreen(g_window, SDL_WINDOW_FULLSCREEN) != 0) {
      SDL_DestroyWindow(g_window);
      g_window = nullptr;
      return CreateResult::ModeSwitchFailed;
    }
    g_fullscreen = true;
    SDL_ShowCursor(SDL_DISABLE);
  }

  bool replaced = false;
  // Only a context kept from an earlier window gets here non-null; on a first creation this is
  // skipped and replaced stays false.
  if (g_context && SDL_GL_MakeCurrent(g_window, g_context) != 0) {
    std::fprintf(stderr, "GL context: the kept context cannot be made current on the new window (%s); making a new one\n",
                 SDL_GetError());
    // Not deleted: when its display has gone, so has it, and asking the new display to delete
    // it is an error at best.
    g_context = nullptr;
    replaced = true;
  }
  if (!g_context) g_context = SDL_GL_CreateContext(g_window);
  if (!g_context || SDL_GL_MakeCurrent(g_window, g_context) != 0) {
    std::fprintf(stderr, "GL context: %s\n", SDL_GetError());
    if (g_context) SDL_GL_DeleteContext(g_context);
    g_context = nullptr;
    SDL_DestroyWindow(g_window);
    g_window = nullptr;
    g_fullscreen = false;
    return CreateResult::CreationFailed;
  }
  // Interval 0 makes swaps return without waiting for the vertical retrace. It applies to the
  // current context, so it comes after SDL_GL_MakeCurrent.
  SDL_GL_SetSwapInterval(0);
  return replaced ? CreateResult::OkNewContext : CreateResult::Ok;
}

void destroyGlWindow(bool keepContext) {
  // With the window already gone, a call without keepContext still frees a context that an earlier
  // keepContext call left behind.
  if (!g_window) {
    if (!keepContext && g_context) SDL_GL_DeleteContext(g_context);
    if (!keepContext) g_context = nullptr;
    return;
  }
  // The context is detached first, so it is not current on a window about to be destroyed, whether
  // it is kept or deleted.
  SDL_GL_MakeCurrent(g_window, nullptr);
  if (!keepContext) {
    if (g_context) SDL_GL_DeleteContext(g_context);
    g_context = nullptr;
  }
  if (g_fullscreen) SDL_SetWindowFullscreen(g_window, 0);  // desktop mode comes back
  SDL_DestroyWindow(g_window);
  g_window = nullptr;
  // The cursor is touched only if fullscreen hid it, so a windowed run keeps whatever showCursor
  // last set.
  if (g_fullscreen) SDL_ShowCursor(SDL_ENABLE);
  g_fullscreen = false;
}

bool hasGlWindow() { return g_window != nullptr; }

void releaseGlLibraryHold() {
  // SDL counts library loads, so the hold is given back once only; a second unload would take away
  // the load that a live window relies on.
  static bool released = false;
  if (!released) SDL_GL_UnloadLibrary();
  released = true;
}

void swapBuffers() {
  if (g_window) SDL_GL_SwapWindow(g_window);
}

// Without a window, both outputs keep the values the caller put in them.
void drawableSize(int* width, int* height) {
  if (g_window) SDL_GL_GetDrawableSize(g_window, width, height);
}

namespace {
// The key presses pollEvent has seen, a ring of the latest kKeyPressQueue.
KeyPress g_keyPresses[kKeyPressQueue];
// The oldest press is at g_keyFirst and the next free slot is (g_keyFirst + g_keyCount) %
// kKeyPressQueue. With first 30 and count 5, the write goes to slot 35 % 32 = 3.
int g_keyFirst = 0, g_keyCount = 0;

struct KeyName {
  SDL_Keycode code;
  Key key;
  bool repeats;
};
// Keys are matched by keycode, so the keyboard layout decides which physical key counts. A key not
// listed here is never queued.
constexpr KeyName kKeys[] = {
    {SDLK_SPACE, Key::Space, false},          {SDLK_LEFT, Key::Left, true},
    {SDLK_RIGHT, Key::Right, true},           {SDLK_PAGEUP, Key::PageUp, false},
    {SDLK_PAGEDOWN, Key::PageDown, false},    {SDLK_HOME, Key::Home, false},
    {SDLK_LEFTBRACKET, Key::LeftBracket, false}, {SDLK_RIGHTBRACKET, Key::RightBracket, false},
    {SDLK_l, Key::L, false},                  {SDLK_MINUS, Key::Minus, false},
    {SDLK_EQUALS, Key::Equals, false},        {SDLK_TAB, Key::Tab, false},
};

void recordKey(const SDL_KeyboardEvent& e) {
  for (const KeyName& k : kKeys) {
    if (k.code != e.keysym.sym) continue;
    // Auto-repeat events pass only for the arrows; holding Space queues a single press.
    if (e.repeat && !k.repeats) return;
    if (g_keyCount == kKeyPressQueue) {  // full: the oldest press goes
      g_keyFirst = (g_keyFirst + 1) % kKeyPressQueue;
      --g_keyCount;
    }
    g_keyPresses[(g_keyFirst + g_keyCount) % kKeyPressQueue] = KeyPress{k.key, (e.keysym.mod & KMOD_SHIFT) != 0};
    ++g_keyCount;
    return;
  }
}
}  // namespace

bool nextKeyPress(KeyPress* press) {
  if (g_keyCount == 0) return false;
  *press = g_keyPresses[g_keyFirst];
  g_keyFirst = (g_keyFirst + 1) % kKeyPressQueue;
  --g_keyCount;
  return true;
}

void clearKeyPresses() { g_keyFirst = g_keyCount = 0; }

// Flags are checked before the queue, so a signal is answered even when no SDL event is waiting. A
// blocking call gives up after 100 ms without an event and returns None, so the caller has to keep
// calling.
Event pollEvent(bool block, int* width, int* height) {
  // This flag is never cleared, so every later call returns Quit as well.
  if (g_stopSignal) return Event::Quit;
  if (g_toggleRequested) {
    // Cleared before returning, so one request gives one event; several signals arriving between
    // two polls merge into a single toggle.
    g_toggleRequested = 0;
    return Event::ToggleDisplayMode;
  }
  SDL_Event e;
  while (block ? SDL_WaitEventTimeout(&e, 100) : SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        return Event::Quit;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            return Event::Quit;
          case SDL_WINDOWEVENT_MINIMIZED:
          case SDL_WINDOWEVENT_HIDDEN:
            return Event::Minimised;
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_MAXIMIZED:
            return Event::Restored;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            if (width && height) drawableSize(width, height);
            return Event::Resized;
          default:
            break;
        }
        break;
      case SDL_KEYDOWN:
        // A key press does not end the call: it is queued and the loop goes on to the next event.
        recordKey(e.key);  // Escape is read as state
        break;
      default:
        break;  // everything else is ignored
    }
    // Outside the switch, so this break leaves the loop. A toggle is returned just below; a stop
    // signal is reported by the next call's first check.
    if (g_toggleRequested || g_stopSignal) break;
  }
  if (g_toggleRequested) {
    g_toggleRequested = 0;
    return Event::ToggleDisplayMode;
  }
  return Event::None;
}

bool escapeDown() {
  // Pumping refreshes SDL's key state array without removing events, so pollEvent still sees them
  // afterwards.
  SDL_PumpEvents();
  const Uint8* keys = SDL_GetKeyboardState(nullptr);
  return keys && keys[SDL_SCANCODE_ESCAPE];
}

void disableScreenSaver() { SDL_DisableScreenSaver(); }
void showCursor(bool show) { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }

void messageBox(const char* caption, const char* text, bool warning) {
  std::fprintf(stderr, "%s%s%s\n", caption, caption[0] ? ": " : "", text);
  const char* driver = SDL_GetCurrentVideoDriver();
  // These drivers have no screen on which anyone could dismiss a modal box, so only the stderr
  // line is written.
  const bool headless = driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0);
  if (!headless) {
    SDL_ShowSimpleMessageBox(warning ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION, caption, text, g_window);
  }
}

void* glProcAddress(const char* name) { return SDL_GL_GetProcAddress(name); }

void installToggleSignal() {
  struct sigaction sa = {};
  sa.sa_handler = onToggleSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGUSR1, &sa, nullptr);
}

void installStopSignals() {
  struct sigaction sa = {};
  sa.sa_handler = onStopSignal;
  // SA_RESETHAND restores the default action for the delivered signal alone: after SIGTERM, a
  // first SIGINT still reaches the handler. SA_RESTART lets restartable system calls resume
  // instead of failing with EINTR.
  sa.sa_flags = SA_RESETHAND | SA_RESTART;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

int stopSignal() { return g_stopSignal; }

double monotonicMs() {
  // The counter's frequency is fixed while the system runs, so it is read once. At 1,000,000 ticks
  // per second, 2,500,000 ticks give 2500 ms.
  static const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
  return static_cast<double>(SDL_GetPerformanceCounter()) * 1000.0 / freq;
}

}  // namespace platform
