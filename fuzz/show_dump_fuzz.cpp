// Any compiled show folder given to showc dump is dumped or refused with an exception. The input's
// first byte picks the file it becomes (0 project.words, 1 models.words, 2 names, 3 a texture
// description); the other files are those of a small valid show.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "compiler/compile.h"
#include "compiler/output.h"
#include "fuzz/fuzz_file.h"

namespace {
const std::string& showDir() {
  static const std::string dir = fuzzfile::scratchDir() + "/show";
  return dir;
}

void writeBytes(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The small valid show every input starts from: one description texture, no model, no scene.
void writeBase() {
  const std::string d = showDir();
  std::filesystem::create_directories(d + "/data");
  std::ofstream(d + "/data/data.txt") << "ASSETS\n1\ndata/t.etx\nEND\n";
  std::ofstream(d + "/data/texts.txt") << "a\n";
  showc::writeWords(d + "/data/t.etx", {1, 4, 2, 4, 20, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  showc::writeWords(d + "/project.words", {0, 0});
  showc::writeWords(d + "/models.words", {0});
  std::ofstream(d + "/names") << "texture 0 t\n";
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  writeBase();
  static const char* const kFiles[] = {"/project.words", "/models.words", "/names", "/data/t.etx"};
  writeBytes(showDir() + kFiles[data[0] % 4], data + 1, size - 1);
  try {
    showc::dumpShow(showDir(), fuzzfile::scratchDir() + "/dump");
  } catch (const showc::SourceError&) {
  } catch (const std::exception&) {
  }
  return 0;
}
