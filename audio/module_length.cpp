/*
 * Loads the module, asks libopenmpt for its duration and destroys it again; a failed load gives -1
 * instead.
 */
#include "audio/module_length.h"

#include <libopenmpt/libopenmpt.h>

#include "audio/module_file.h"

double moduleLengthSeconds(const std::string& path, std::string* why) {
  int code = 0;
  openmpt_module* module = openModuleFile(path.c_str(), &code, why);
  if (!module) return -1.0;
  const double seconds = openmpt_module_get_duration_seconds(module);
  openmpt_module_destroy(module);
  return seconds;
}
