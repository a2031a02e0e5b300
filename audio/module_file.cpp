/*
 * Loads a music module in two stages: readWholeFile collects the file in memory under a size cap,
 * then libopenmpt parses the bytes. Both stages report failures through fail, which fills in the
 * code and text, so openModuleFile returns either a configured module or null with the reason.
 */
#include "audio/module_file.h"

#include <libopenmpt/libopenmpt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "audio/music_player.h"  // musicErrorText

namespace {

// These index the text table behind musicErrorText, so the numbers must match its order.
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
    // Saved at once, because a later library call may change errno.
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
      // Tested before the append, so bytes stays within the cap; exactly 64 MiB still passes.
      if (static_cast<long>(bytes.size() + n) > MaxModuleBytes) {
        ok = false;
        detail = "larger than 64 MiB";
        break;
      }
      bytes.insert(bytes.end(), chunk, chunk + n);
    }
    // A short read means end of file or an error, and ferror tells which.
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
  // Copied before the library's string is freed; a null message becomes an empty detail.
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
