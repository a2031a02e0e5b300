// xmwrite: compiles a text score into an extended module.
//   xmwrite SCORE OUT.xm     writes the module (nothing is written when the score has a fault)
//   xmwrite --sections SCORE prints each section's name and start time in seconds
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/xmwriter/score.h"
#include "tools/xmwriter/xm_module.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: xmwrite SCORE OUT.xm\n       xmwrite --sections SCORE\n");
  return 2;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  const std::string temp = path + ".part";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) {
    *error = temp + ": cannot create: " + std::strerror(errno);
    return false;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const bool closed = std::fclose(f) == 0;
  if (!ok || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
    *error = path + ": cannot write: " + std::strerror(errno);
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return usage();
  const bool sections = std::strcmp(argv[1], "--sections") == 0;
  xm::Score score;
  std::string error;
  if (!xm::loadScore(sections ? argv[2] : argv[1], &score, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  if (sections) {
    for (const xm::Section& s : score.sections) std::printf("%-10s %8.3f s\n", s.name.c_str(), s.startSeconds);
    std::printf("%-10s %8.3f s\n", "end", xm::plainDurationSeconds(score.module));
    return 0;
  }
  const std::vector<uint8_t> bytes = xm::write(score.module, &error);
  if (bytes.empty() || !writeFile(argv[2], bytes, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
