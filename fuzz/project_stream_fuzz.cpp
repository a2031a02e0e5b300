// Any word string given to the project stream loader loads within the tables or stops with a
// message; nothing is read past the stream or written past a table. What loads then passes the
// index checks as a whole (and the check without tables agrees), and the indices the renderers use without looking lie in their tables.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "project/index_check.h"
#include "project/loader.h"
#include "project/tables.h"
#include "project/timeline.h"

namespace {
// The scene renderer indexes project.scenes / cameras / lights by the scene clip's numbers.
void checkWhatTheRendererTrusts() {
  for (int32_t j = 0; j < timeline.clipCount; ++j) {
    const Clip& c = timeline.clips[j];
    if (c.type != 0) continue;
    const int32_t scene = clipParamToInt(c.params[0].f), view = clipParamToInt(c.params[1].f);
    if (scene < 0 || scene >= kMaxScenes || view < 0 || view >= kMaxViews) __builtin_trap();
  }
}

// A load first resets the whole tables (tens of megabytes, the same work for every input), so
// a stream that the check refuses is loaded only for one input in 32, chosen by its bytes
// (a crash replays): the check walks the same reader, and the sampled loads keep the load's
// own writes and its agreement with the check under test. Every stream the check accepts is
// loaded.
bool sampled(const uint8_t* data, size_t size) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
  return (h >> 13) % 32 == 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exactly sized copy, so that ASan sees a read one word past the end.
  std::vector<int32_t> words(size / 4);
  if (!words.empty()) std::memcpy(words.data(), data, words.size() * 4);
  std::string error, checkError;
  const bool checked = checkProjectStream(words.data(), words.size(), &checkError);
  if (!checked && checkError.empty()) __builtin_trap();
  if (!checked && !sampled(data, size)) return 0;
  if (!loadProjectStream(words.data(), words.size(), &error)) {
    if (error.empty() || checked || checkError != error) __builtin_trap();
    return 0;
  }
  if (!checked) __builtin_trap();  // the check without tables must agree with the load
  if (!checkProjectIndices(project, timeline, &error)) __builtin_trap();
  checkWhatTheRendererTrusts();
  return 0;
}
