// Any bytes given to the image decoder decode to a PNG or JPEG within its size limits, with a
// buffer of exactly width x height x channels, or are refused with a reason.
#include <cstddef>
#include <cstdint>
#include <string>

#include "project/image_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A small side limit keeps each run's memory low; the limits are the same code at any size.
  constexpr int kMaxSide = 2048;
  DecodedImage image;
  std::string why;
  if (!decodeImage(data, size, kMaxSide, image, &why)) {
    if (why.empty() || !image.pixels.empty()) __builtin_trap();
    return 0;
  }
  if (image.width < 1 || image.height < 1 || image.width > kMaxSide || image.height > kMaxSide) __builtin_trap();
  if (image.channels < 1 || image.channels > 4) __builtin_trap();
  if (image.pixels.size() != static_cast<size_t>(image.width) * image.height * image.channels) __builtin_trap();
  return 0;
}
