// Project stream loader: fills the project tables and the timeline from a stream of 32-bit words.
//
// Stream (every word little-endian int32 or IEEE float32):
//   scene count, then per scene: object count, view count, objects (12 header words + 24 tracks),
//   cameras (8 tracks each) then lights (10 tracks each) for every view, emitter count, emitters
//   (10 header words, the sixth ignored, + 22 tracks), attractor count, attractors (4 header words
//   + 4 tracks); then the clip count and per clip: parameter count n, type, layer, start, end,
//   n parameter words.
//   A track is key count n, mode, scale, repeat, then n (time, value) pairs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The longest stream the tables can take: every table full, every track of 64 keys. A file
// longer than this cannot be a project stream.
constexpr size_t kMaxProjectStreamWords = [] {
  const size_t track = 4 + 2 * 64;
  const size_t scene = 2 + 64 * (12 + 24 * track) + 32 * (8 + 10) * track + 1 + 10 * (10 + 22 * track) + 1 +
                       10 * (4 + 4 * track);
  return 1 + 64 * scene + 1 + 1024 * (5 + 512);
}();

// Resets the tables (lights and cameras, objects, emitters/attractors/scene counts, in that order)
// and loads the stream in one forward pass. Counts above a table's capacity, negative key or
// parameter counts and a stream that ends early stop the load before anything is written out of
// bounds: returns false and, when error is given, a message naming the count, its value and the
// word offset where it was read. So does an index outside its table (checkObjectIndices and the
// other checks of index_check.h run on every record as it is read): "clip 12 (type 0) at word
// 3456: scene 64 is outside 0..52". Words left after the last clip are refused too. Tables then
// hold what was loaded up to that point.
bool loadProjectStream(const int32_t* words, size_t wordCount, std::string* error);

// Walks the stream with the same checks as loadProjectStream without writing any table: true
// when loadProjectStream would load it whole. Safe on any thread.
bool checkProjectStream(const int32_t* words, size_t wordCount, std::string* error);

// Loads a stream into freshly reset tables only when it checks whole; a stream that does not
// leaves the tables as they were and returns false with the fault. No texture or model work.
bool reloadProjectStream(const int32_t* words, size_t wordCount, std::string* error);
