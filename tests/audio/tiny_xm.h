// A tiny valid XM module for tests: 2 channels, one 16-row pattern played at speed 6 / 125 BPM
// (16 * 6 * 20 ms = 1.92 s), one instrument with a looped 32-byte square-wave sample, one note
// on the first row.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tinyxm {

constexpr double kSongSeconds = 1.92;

inline void put(std::vector<uint8_t>& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void text(std::vector<uint8_t>& b, const std::string& s, size_t width) {
  for (size_t i = 0; i < width; ++i) b.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
}

inline std::vector<uint8_t> module() {
  std::vector<uint8_t> b;
  text(b, "Extended Module: ", 17);
  text(b, "tiny", 20);
  b.push_back(0x1A);
  text(b, "test writer", 20);
  put(b, 0x0104, 2);   // format version
  put(b, 276, 4);      // header size from here: 20 bytes of fields + 256-byte order table
  put(b, 1, 2);        // song length (orders)
  put(b, 0, 2);        // restart position
  put(b, 2, 2);        // channels
  put(b, 1, 2);        // patterns
  put(b, 1, 2);        // instruments
  put(b, 1, 2);        // linear frequency table
  put(b, 6, 2);        // speed (ticks per row)
  put(b, 125, 2);      // BPM
  for (int i = 0; i < 256; ++i) b.push_back(0);  // order table: pattern 0

  // Pattern 0: row 0 channel 0 plays C-4 with instrument 1; every other cell is empty (0x80).
  std::vector<uint8_t> cells = {49, 1, 0, 0, 0, 0x80};
  for (int i = 0; i < 15 * 2; ++i) cells.push_back(0x80);
  put(b, 9, 4);        // pattern header length
  b.push_back(0);      // packing type
  put(b, 16, 2);       // rows
  put(b, static_cast<uint32_t>(cells.size()), 2);
  b.insert(b.end(), cells.begin(), cells.end());

  // Instrument 1 with one sample.
  put(b, 263, 4);      // instrument header size
  text(b, "square", 22);
  b.push_back(0);      // type
  put(b, 1, 2);        // samples
  put(b, 40, 4);       // sample header size
  for (int i = 0; i < 96; ++i) b.push_back(0);   // every note uses sample 0
  for (int i = 0; i < 48 + 48; ++i) b.push_back(0);  // volume and panning envelope points
  for (int i = 0; i < 2 + 3 + 3 + 2 + 4; ++i) b.push_back(0);  // envelope counts/types, vibrato
  put(b, 0, 2);        // fadeout
  for (int i = 0; i < 22; ++i) b.push_back(0);   // reserved

  // Sample header: 32 bytes, forward loop over the whole sample, full volume.
  const int length = 32;
  put(b, length, 4);
  put(b, 0, 4);        // loop start
  put(b, length, 4);   // loop length
  b.push_back(64);     // volume
  b.push_back(0);      // finetune
  b.push_back(1);      // forward loop, 8-bit
  b.push_back(128);    // panning
  b.push_back(0);      // relative note
  b.push_back(0);      // reserved
  text(b, "square", 22);
  // Sample data, delta-encoded: +64 for the first half, -64 for the second.
  int8_t previous = 0;
  for (int i = 0; i < length; ++i) {
    const int8_t value = i < length / 2 ? 64 : -64;
    b.push_back(static_cast<uint8_t>(static_cast<int8_t>(value - previous)));
    previous = value;
  }
  return b;
}

// Writes the module to path; false when the file cannot be written.
inline bool write(const std::string& path) {
  const std::vector<uint8_t> bytes = module();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace tinyxm
