// Any bytes given to the module reader are read or refused with a message; whatever is read
// back is a module the writer accepts or refuses, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/xmwriter/xm_module.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  xm::Module m;
  std::string error;
  if (xm::read(data, size, &m, &error)) xm::write(m, &error);
  return 0;
}
