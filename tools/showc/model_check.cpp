#include "tools/showc/model_check.h"

namespace showc {
std::string checkModelWords(const std::vector<int32_t>& words) {
  (void)words;  // wired to the mesh builder's checked CPU build
  return "";
}
}  // namespace showc
