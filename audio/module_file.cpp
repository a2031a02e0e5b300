#include "audio/module_file.h"

#include <libopenmpt/libopenmpt.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "audio/music_player.h"  // musicErrorText

namespace {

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

}  // namespace

openmpt_module* openModuleFile(const char* path, int* code, std::string* why) {
  std::vector<char> bytes;
  if (!readWholeFile(path, bytes, code, why)) return nullptr;
  int error = OPENMPT_ERROR_OK;
  const char* message = nullptr;
  openmpt_module* module =
      openmpt_module_create_from_memory2(bytes.data(), bytes.size(), openmpt_log_func_silent, nullptr,
                                         openmpt_error_func_store, nullptr, &error, &message, nullptr);
  const std::string detail = message ? message : "";
  openmpt_free_string(message);
  if (!module) {
    fail(code, why, error == OPENMPT_ERROR_OUT_OF_MEMORY ? NoMemory : UnknownFormat, detail);
    return nullptr;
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

double seekModuleExact(openmpt_module* module, double seconds, int rate) {
  const double target = seconds > 0.0 ? seconds : 0.0;
  const int64_t targetFrame = std::llround(target * rate);
  // Back off until the row reached is not past the target: each step doubles the distance, so a
  // row of any length is found in a few calls; the start of the song always qualifies.
  double at = openmpt_module_set_position_seconds(module, target);
  for (double back = 0.25; at > target && back < 2.0 * target + 1.0; back *= 2.0)
    at = openmpt_module_set_position_seconds(module, target > back ? target - back : 0.0);
  if (at > target) at = openmpt_module_set_position_seconds(module, 0.0);
  int64_t left = targetFrame - std::llround(at * rate);
  int16_t discard[2 * 1024];
  while (left > 0) {
    const size_t want = left < 1024 ? static_cast<size_t>(left) : 1024u;
    const size_t got = openmpt_module_read_interleaved_stereo(module, rate, want, discard);
    if (got == 0) return static_cast<double>(targetFrame - left) / rate;
    left -= static_cast<int64_t>(got);
  }
  return static_cast<double>(targetFrame) / rate;
}
