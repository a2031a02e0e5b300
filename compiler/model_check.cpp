#include "compiler/model_check.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "mesh/mesh_builder.h"

namespace showc {
// The builder reports a fault on standard error; the check catches that text so the compiler can
// put it behind the source's file and line.
std::string checkModelWords(const std::vector<int32_t>& words) {
  std::fflush(stderr);
  std::FILE* capture = std::tmpfile();
  const int saved = dup(fileno(stderr));
  if (capture) dup2(fileno(capture), fileno(stderr));
  ModelHeader header{};
  const bool ok = buildModelMeshes(words.data(), static_cast<int32_t>(words.size()), 0, header);
  std::fflush(stderr);
  std::string message;
  if (capture) {
    dup2(saved, fileno(stderr));
    std::rewind(capture);
    char buf[512];
    while (std::fgets(buf, sizeof buf, capture)) message += buf;
    std::fclose(capture);
  }
  close(saved);
  if (ok) return "";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return message.empty() ? "the model does not build within the mesh limits" : message;
}
}  // namespace showc
