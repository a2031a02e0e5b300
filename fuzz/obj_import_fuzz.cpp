// Any text given to the OBJ importer becomes an input-mesh block within the mesh capacities or
// is refused with a message naming the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_file.h"
#include "compiler/compile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzfile::write("mesh.obj", data, size);
  try {
    const std::vector<int32_t> block = showc::importObj(path);
    // V, F, then 3 words a vertex and 9 words a face.
    if (block.size() < 2 || block[0] < 0 || block[1] < 0) __builtin_trap();
    if (block.size() != 2 + 3 * static_cast<size_t>(block[0]) + 9 * static_cast<size_t>(block[1])) __builtin_trap();
  } catch (const showc::SourceError& e) {
    if (std::string(e.what()).find(path) == std::string::npos) __builtin_trap();
  }
  return 0;
}
