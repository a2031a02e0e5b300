// Any byte string given to the description-file reader either parses or is refused with a
// message; nothing is read or written outside the file image and the tables.
#include <cstddef>
#include <cstdint>
#include <string>

#include "texgen/texgen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  clearTexLayers();
  TexFileInfo info;
  std::string error;
  if (!parseTexDescription(data, size, info, &error) && error.empty()) __builtin_trap();
  return 0;
}
