// The length of a music module: how long it plays from its start to its end (before the player's
// loop would take it back), for the show compiler's checks and the capture's end.
#pragma once
#include <string>

// Seconds from the start of the module at path to its end, as libopenmpt plays it. Negative
// when the file cannot be read or is not a module, with the reason in why.
double moduleLengthSeconds(const std::string& path, std::string* why);
