// Reading a music module from disk into memory for libopenmpt. Internal to audio/.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct openmpt_module;

// Largest module file read: far above any tracker module, small enough to hold in memory.
constexpr long MaxModuleBytes = 64L * 1024 * 1024;

// Reads path and creates a libopenmpt module from it. Null on failure, with code set to the
// music error code (9 file not found, 10 unknown format, 11 error loading file, 12 memory) and
// why to a short reason (the code's text, with the system's reason where there is one).
// notes, when given, receives what the load noted about a module read only in part: libopenmpt's
// log and warnings (it logs little: a cut-short XM loads without a word), and, for an XM, where
// the file ends before the data its headers describe. At most kMaxLoadNotes lines.
constexpr size_t kMaxLoadNotes = 16;
openmpt_module* openModuleFile(const char* path, int* code, std::string* why,
                               std::vector<std::string>* notes = nullptr);

// For XM data: "" when the file holds every byte its headers describe, else a line saying where
// it ends and how many patterns and instruments (with their samples) are whole. Bounded by the format's tables.
std::string xmCutShort(const uint8_t* data, size_t size);

// The module plays the way the show hears it: looping forever, so the clock never stops, and
// without dither, so a capture's audio is the same on every run.
void configureModule(openmpt_module* module);

// Moves the module to the sample frame nearest `seconds` at rate: libopenmpt's position call lands
// on the start of a row, which may be past the asked time, so the seek goes to a row at or before
// it and renders and discards the frames up to the asked one. Returns the position reached in
// seconds (that frame / rate). A time past the end of a module that does not loop stops at its end.
double seekModuleExact(openmpt_module* module, double seconds, int rate);
