// Any text given to the show compiler as a show file compiles or is refused with an exception;
// the model check runs the mesh builder on every model it accepts, as the tool does.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

#include "fuzz/fuzz_file.h"
#include "compiler/compile.h"
#include "compiler/model_check.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  showc::setModelCheck(showc::checkModelWords);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzfile::write("show.yaml", data, size);
  try {
    showc::compileShow(path);
  } catch (const showc::SourceError&) {
  } catch (const std::exception&) {
    // yaml-cpp conversion faults the tool reports as they come; not a crash.
  }
  return 0;
}
