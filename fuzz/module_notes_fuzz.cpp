// Any bytes given as a module: the check of where an XM ends against its headers reads only
// inside the data and says either nothing or one line naming the byte it ends at.
#include <cstddef>
#include <cstdint>
#include <string>

#include "audio/module_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string said = xmCutShort(data, size);
  if (!said.empty() && said.find("the file ends at byte " + std::to_string(size) + ",") != 0) __builtin_trap();
  return 0;
}
