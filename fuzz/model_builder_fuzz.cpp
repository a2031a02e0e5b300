// Any word list given to the mesh builder builds within the mesh capacities or stops with a
// message; an operation never reads or writes outside its tables.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "mesh/mesh_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<int32_t> words(size / 4);
  if (!words.empty()) std::memcpy(words.data(), data, words.size() * 4);
  ModelHeader header{};
  buildModelMeshes(words.data(), static_cast<int32_t>(words.size()), 0, header);
  return 0;
}
