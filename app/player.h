// Wiring of the player: which show, which clock, capture, and the load steps.
#pragma once
#include <cstdint>
#include <string>

#include "compiler/compile.h"

struct Options;

// --edit: the show compiled from its source, which preparePlayer then loads from memory.
void setSourceShow(showc::CompiledShow&& show);

// Starts video (offscreen for capture), reads a --show folder's streams, changes into the show's
// folder, and wires the load steps. A --segment run gets its range here: options.frames becomes
// the segment's length. False with a message when the show cannot be played.
bool preparePlayer(Options& options, std::string* error);

// Frames a capture draws: up to the show's end (its end clip, else the music's end, else its
// last clip), or --frames when that comes first; 0 when not capturing. Known after preparePlayer.
int64_t plannedCaptureFrames();

// Once per process, with the first window's context current: the model display-list block, the
// render targets, the music start-up and the shader entry points (exits 1 without GLSL).
void initialiseGlResources();

// Capture order: overlapped (the default: read-back through a buffer ring, a writer thread) or
// the plain sequence of read, write, next frame (the benchmark's comparison). Before preparePlayer.
void setCaptureOverlap(bool overlap);

// After a window rebuild that had to make a new GL context: makes the display-list block, the
// render targets and the shader entry points again and, once the show is loaded, its programs,
// textures and models (the music goes on untouched). Needs the new context current.
void reloadGlResources();
