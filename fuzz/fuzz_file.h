// Helpers for fuzz targets whose reader takes a path: each input is written to a file in a
// private scratch folder of the fuzzing process, under a fixed name.
#pragma once
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzfile {

// The scratch folder, made once per process and kept (libFuzzer ends with _exit).
inline const std::string& scratchDir() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/kelvo-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) {
      std::perror("mkdtemp");
      std::abort();
    }
    return std::string(made);
  }();
  return dir;
}

// Writes the input to scratchDir()/name and returns the path.
inline std::string write(const char* name, const uint8_t* data, size_t size) {
  const std::string path = scratchDir() + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::perror(path.c_str());
    std::abort();
  }
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  return path;
}

}  // namespace fuzzfile
