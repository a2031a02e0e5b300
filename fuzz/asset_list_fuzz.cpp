// Any text given as the asset list is read within its tables or refused with a message.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_file.h"
#include "project/assets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzfile::write("data.txt", data, size);
  static AssetList list;  // 64 strings: kept between runs so each input starts from a used list
  std::string error;
  const bool ok = readAssetList(path.c_str(), list, &error);
  if (!ok && error.empty()) __builtin_trap();
  if (ok && (list.count < 0 || list.count > 64)) __builtin_trap();
  for (int i = 0; ok && i < list.count; ++i) {
    if (list.names[i].size() > static_cast<size_t>(kMaxAssetNameLength)) __builtin_trap();
    isTextureDescriptionName(list.names[i].c_str());
  }
  return 0;
}
