// Scratch files for tests. CTest runs every test as its own process, many at once, so a fixed
// name under the temporary folder would be written by one test while another reads it. Each
// process gets its own folder, made on first use and removed when the process ends.
#pragma once
#include <string>

namespace testfs {
// The process's scratch folder, with a trailing slash.
const std::string& scratchDir();
// scratchDir() + name.
std::string scratchPath(const std::string& name);
}  // namespace testfs
