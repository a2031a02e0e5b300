// Any text given to the score reader becomes a module or a "file:line: message".
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/xmwriter/score.h"
#include "tools/xmwriter/synth.h"

// Mutations mostly leave a score's instruments as they were: render each one once.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  xm::setSynthCache(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;  // long inputs only make the synthesis slow
  xm::Score score;
  std::string error;
  if (xm::parseScore(std::string(reinterpret_cast<const char*>(data), size), "fuzz", &score, &error))
    xm::write(score.module, &error);
  return 0;
}
