// Reading a music module from disk into memory for libopenmpt. Internal to audio/.
#pragma once
#include <string>
#include <vector>

struct openmpt_module;

// Largest module file read: far above any tracker module, small enough to hold in memory.
constexpr long MaxModuleBytes = 64L * 1024 * 1024;

// Reads path and creates a libopenmpt module from it. Null on failure, with code set to the
// music error code (9 file not found, 10 unknown format, 11 error loading file, 12 memory) and
// why to a short reason (the code's text, with the system's reason where there is one).
openmpt_module* openModuleFile(const char* path, int* code, std::string* why);

// The module plays the way the show hears it: looping forever, so the clock never stops, and
// without dither, so a capture's audio is the same on every run.
void configureModule(openmpt_module* module);
