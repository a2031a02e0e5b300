/*
 * Reads a module file into memory under a size cap, has libopenmpt build a module from it, and
 * moves a module to an exact sample frame. openModuleFile runs the load: read, create, gather
 * notes, configure, then hand the module to the caller, who must destroy it. Failures pass through
 * fail, which sets code and text together. xmCutShort works on the raw bytes alone, so it runs
 * while the file buffer is still alive.
 */
#include "audio/module_file.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "audio/music_player.h"  // musicErrorText

namespace {

// These index the text table behind musicErrorText, so they must keep step with it: 9 gives "File
// not found".
enum : int { FileNotFound = 9, UnknownFormat = 10, LoadError = 11, NoMemory = 12 };

bool fail(int* code, std::string* why, int c, const std::string& detail) {
  *code = c;
  *why = musicErrorText(c);
  if (!detail.empty()) *why += " (" + detail + ")";
  return false;
}

bool readWholeFile(const char* path, std::vector<char>& bytes, int* code, std::string* why) {
  FILE* f = std::fopen(path, "rb");
  if (!f) {
    const int e = errno;
    if (e == ENOENT) return fail(code, why, FileNotFound, "");
    return fail(code, why, LoadError, std::strerror(e));
  }
  bytes.clear();
  char chunk[65536];
  bool ok = true;
  std::string detail;
  for (;;) {
    const size_t n = std::fread(chunk, 1, sizeof chunk, f);
    if (n > 0) {
      if (static_cast<long>(bytes.size() + n) > MaxModuleBytes) {
        ok = false;
        detail = "larger than 64 MiB";
        break;
      }
      bytes.insert(bytes.end(), chunk, chunk + n);
    }
    // A short read means end of file or an error, and ferror tells which. A file of exactly 65536
    // bytes needs a second read, which returns 0.
    if (n < sizeof chunk) {
      if (std::ferror(f)) {
        ok = false;
        detail = "read error";
      }
      break;
    }
  }
  std::fclose(f);
  if (!ok) return fail(code, why, LoadError, detail);
  if (bytes.empty()) return fail(code, why, UnknownFormat, "empty file");
  return true;
}

// Adds each non-empty line of libopenmpt's text to notes, leaving out repeats, up to kMaxLoadNotes.
void addNotes(const char* text, std::vector<std::string>* notes) {
  for (const char* p = text; p && *p;) {
    const char* end = std::strchr(p, '\n');
    const size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
    // Cut to 300 bytes before the search for repeats, so lines that differ only further on count
    // as one.
    const std::string line = n == 0 ? "" : "libopenmpt: " + std::string(p, n < 300 ? n : 300);
    if (!line.empty() && notes->size() < kMaxLoadNotes &&
        std::find(notes->begin(), notes->end(), line) == notes->end()) {
      notes->push_back(line);
    }
    p += n;
    if (*p == '\n') ++p;
  }
}

void collectLog(const char* message, void* user) { addNotes(message, static_cast<std::vector<std::string>*>(user)); }

// Little-endian value of up to four bytes: 34 12 gives 0x1234. The caller must already have
// checked that the bytes exist.
uint32_t le(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

// Walks the patterns, then the instruments, moving pos from piece to piece. Impossible sizes give
// "" because the walk can no longer tell where the next piece starts. A cut among the patterns
// skips the instruments, so 0 of them count as whole.
std::string xmCutShort(const uint8_t* data, size_t size) {
  constexpr size_t kHeaderSizeAt = 60;
  if (size < kHeaderSizeAt + 14 || std::memcmp(data, "Extended Module: ", 17) != 0) return "";
  const uint32_t patterns = le(data + 70, 2);
  const uint32_t instruments = le(data + 72, 2);
  if (patterns > 256 || instruments > 128) return "";  // not a table XM holds: libopenmpt's call
  // The header size counts from byte 60, so 276 puts the first pattern at 336. 64 bits keep the
  // sums of 32-bit lengths from wrapping.
  uint64_t pos = kHeaderSizeAt + le(data + kHeaderSizeAt, 4);
  uint32_t wholePatterns = 0, wholeInstruments = 0;
  bool ended = false;
  // Whether [pos, pos + n) lies inside the file; reading stops at the first piece that does not.
  auto fits = [&](uint64_t n) { return !ended && pos + n <= size; };
  for (uint32_t i = 0; i < patterns; ++i) {
    if (!fits(9)) { ended = true; break; }
    const uint32_t headerLength = le(data + pos, 4);
    const uint32_t packed = le(data + pos + 7, 2);
    if (headerLength < 9) return "";
    // This may step past the end when the header is longer than the 9 bytes tested; the next fits
    // then fails, even for 0 packed bytes.
    pos += headerLength;
    if (!fits(packed)) { ended = true; break; }
    pos += packed;
    ++wholePatterns;
  }
  for (uint32_t i = 0; i < instruments && !ended; ++i) {
    // 29 bytes reach through the sample count. The sample header size in bytes 29 to 32 is read
    // only when there are samples, hence the second test for 33.
    if (!fits(29)) { ended = true; break; }
    const uint32_t headerSize = le(data + pos, 4);
    const uint32_t count = le(data + pos + 27, 2);
    if (count > 16 || headerSize < 29 || (count > 0 && headerSize < 33)) return "";
    if (count > 0 && !fits(33)) { ended = true; break; }
    const uint32_t sampleHeaderSize = count > 0 ? le(data + pos + 29, 4) : 0;
    // The loop below reads byte 17 of each sample header.
    if (count > 0 && sampleHeaderSize < 18) return "";
    if (!fits(headerSize)) { ended = true; break; }
    const uint64_t headers = pos + headerSize;
    pos = headers;
    if (!fits(static_cast<uint64_t>(count) * sampleHeaderSize)) { ended = true; break; }
    pos += static_cast<uint64_t>(count) * sampleHeaderSize;
    // The sample data follows all the headers; ModPlug's 4-bit ADPCM (reserved byte 0xAD) holds
    // 16 bytes of table and half a byte a sample.
    for (uint32_t k = 0; k < count && !ended; ++k) {
      const uint8_t* h = data + headers + static_cast<uint64_t>(k) * sampleHeaderSize;
      const uint32_t length = le(h, 4);
      // A packed sample of length 1001 takes 16 + 501 = 517 bytes.
      const uint64_t bytes = h[17] == 0xAD ? 16 + (static_cast<uint64_t>(length) + 1) / 2 : length;
      if (fits(bytes)) {
        pos += bytes;
      } else {
        ended = true;
      }
    }
    if (!ended) ++wholeInstruments;
  }
  if (!ended) return "";
  char line[220];
  std::snprintf(line, sizeof line,
                "the file ends at byte %zu, before the data its headers describe: %u of %u patterns and %u of "
                "%u instruments are whole; the rest play silent or cut short",
                size, wholePatterns, patterns, wholeInstruments, instruments);
  return line;
}

openmpt_module* openModuleFile(const char* path, int* code, std::string* why, std::vector<std::string>* notes) {
  std::vector<char> bytes;
  if (!readWholeFile(path, bytes, code, why)) return nullptr;
  int error = OPENMPT_ERROR_OK;
  const char* message = nullptr;
  openmpt_module* module = openmpt_module_create_from_memory2(
      bytes.data(), bytes.size(), notes ? collectLog : openmpt_log_func_silent, notes, openmpt_error_func_store,
      nullptr, &error, &message, nullptr);
  const std::string detail = message ? message : "";
  openmpt_free_string(message);
  if (!module) {
    if (notes) notes->clear();
    fail(code, why, error == OPENMPT_ERROR_OUT_OF_MEMORY ? NoMemory : UnknownFormat, detail);
    return nullptr;
  }
  if (notes) {
    const char* warnings = openmpt_module_get_metadata(module, "warnings");
    addNotes(warnings, notes);
    openmpt_free_string(warnings);
    const std::string cut = xmCutShort(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (!cut.empty() && notes->size() < kMaxLoadNotes) notes->push_back(cut);
  }
  configureModule(module);
  *code = 0;
  why->clear();
  return module;
}

void configureModule(openmpt_module* module) {
  openmpt_module_set_repeat_count(module, -1);
  openmpt_module_ctl_set_integer(module, "dither", 0);            // same samples on every run
  openmpt_module_ctl_set_boolean(module, "seek.sync_samples", 1);  // --from hears held notes
}

// Finds a row at or before the target, then renders the gap away. At rate 48000, with a target of
// 10 s and a row found at 9.7 s, 14400 frames are discarded in blocks of at most 1024.
double seekModuleExact(openmpt_module* module, double seconds, int rate) {
  const double target = seconds > 0.0 ? seconds : 0.0;
  const int64_t targetFrame = std::llround(target * rate);
  // Back off until the row reached is not past the target: each step doubles the distance, so a
  // row of any length is found in a few calls; the start of the song always qualifies.
  double at = openmpt_module_set_position_seconds(module, target);
  // Each try is measured from the target, not from the last position. For a target of 10 the steps
  // double from 0.25 up to 16, and that last one asks for 0.
  for (double back = 0.25; at > target && back < 2.0 * target + 1.0; back *= 2.0)
    at = openmpt_module_set_position_seconds(module, target > back ? target - back : 0.0);
  if (at > target) at = openmpt_module_set_position_seconds(module, 0.0);
  int64_t left = targetFrame - std::llround(at * rate);
  int16_t discard[2 * 1024];
  while (left > 0) {
    const size_t want = left < 1024 ? static_cast<size_t>(left) : 1024u;
    const size_t got = openmpt_module_read_interleaved_stereo(module, rate, want, discard);
    // No frames means the song has ended. The position got to is returned, which clockStartMs in
    // the music player tells apart from an exact hit.
    if (got == 0) return static_cast<double>(targetFrame - left) / rate;
    left -= static_cast<int64_t>(got);
  }
  return static_cast<double>(targetFrame) / rate;
}
