// Frame driver and start-up sequence: the first call loads the whole show behind the loading
// picture; every call then prepares a clean frame and runs the timeline.
#pragma once
#include <string>

struct Options;

// What the player was asked to do; set once by main before the first frame.
void configureShow(const Options& options);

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
