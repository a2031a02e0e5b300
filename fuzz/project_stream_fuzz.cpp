// Any word string given to the project stream loader loads within the tables or stops with a
// message; nothing is read past the stream or written past a table.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "project/loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exactly sized copy, so that ASan sees a read one word past the end.
  std::vector<int32_t> words(size / 4);
  if (!words.empty()) std::memcpy(words.data(), data, words.size() * 4);
  std::string error;
  if (!loadProjectStream(words.data(), words.size(), &error) && error.empty()) __builtin_trap();
  return 0;
}
