// Wiring of the player: which show, which clock, capture, and the load steps.
#pragma once
#include <string>

struct Options;

// Starts video (offscreen for capture), reads a --show folder's streams, changes into the show's
// folder, and wires the load steps. False with a message when the show cannot be played.
bool preparePlayer(const Options& options, std::string* error);
