/*
 * Makes one uniquely named folder per process on the first scratchDir() call and removes it at
 * exit. The function-local static gives both the single creation and the cleanup.
 */
#include "tests/support/scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace testfs {
namespace {
struct ScratchFolder {
  std::string path;
  pid_t owner = getpid();
  ScratchFolder() {
    std::string base = testing::TempDir();
    if (base.empty() || base.back() != '/') base += '/';
    std::string pattern = base + "kelvo-test-XXXXXX";
    // mkdtemp writes the final name over the X characters, so it needs a writable, zero-terminated
    // copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) throw std::runtime_error("cannot make a scratch folder under " + base);
    path = std::string(buffer.data()) + "/";
  }
  ~ScratchFolder() {
    // A death test's child exits through here too; only the process that made the folder removes it.
    if (getpid() != owner) return;
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};
}  // namespace

const std::string& scratchDir() {
  static const ScratchFolder folder;
  return folder.path;
}

std::string scratchPath(const std::string& name) { return scratchDir() + name; }
}  // namespace testfs
