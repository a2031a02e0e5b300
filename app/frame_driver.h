// Frame driver and start-up sequence: the first call loads the whole show behind the loading
// picture; every call then prepares a clean frame and runs the timeline.
#pragma once
#include <string>

struct Options;

// What the player was asked to do; set once by main before the first frame.
void configureShow(const Options& options);

// The loading picture ("data/loading.png" unless set; "" draws the loading screen white).
void setLoadingPicturePath(const std::string& path);

// One frame. The first call performs the load. Needs the window's GL context current.
void frameDriver();

// Whether the first frame's load has run.
bool showLoaded();

// Fixed light and material state, set once during the load.
void lightDefaults();

// Draws the loading texture over the whole screen (white, untextured when the name is 0) and
// presents it at once.
void loadingScreen(unsigned loadingTexture);

// The standard projection of every frame: 40 degrees, aspect (float)(W * 1.1) / H.
void standardProjection(unsigned width, unsigned height);

// One frame's picture without presenting it: the standard projection, a cleared window-sized
// viewport, the per-frame state, and the timeline at the clock's current time.
void drawShowFrame();

// The pre-roll: frames drawn, never presented or captured, before the first frame of a run (a
// start, a seek, a loop jump). Effects read the screen copies (render targets) that earlier frames
// left, so the pre-roll draws again the frames that made them: the kPrerollFrames frames before
// the first (the state one frame leaves the next), and for every render target the last earlier
// frame that wrote it (a grab seconds before is grabbed again), and so on for those frames. Frame
// N is then the same picture wherever the run began.
constexpr int kPrerollFrames = 8;

// Play time of the k-th frame (k = 1 the nearest) before frame `frame` of a clock of fps frames a
// second from fromMs: fromMs + floor((frame - k) * 1000 / fps), the time that clock gives that
// frame (negative before the start of the song). Pure; needs fps > 0.
int64_t prerollPlayTimeMs(int64_t frame, int k, int fps, int64_t fromMs);

// Draws the pre-roll before frame `frame` of that clock, oldest frame first, then puts the
// play-time source back. The end clip does not end the show during the pre-roll. resetUnwritten:
// render targets that no earlier frame writes are made blank again, as in a fresh run (after a
// seek they hold what the previous position left). Needs the show loaded and a current GL
// context; callable from capture (a segment's first frame) and from edit mode (after a seek).
void drawPreroll(int64_t frame, int fps, int64_t fromMs, bool resetUnwritten = false);
