/*
 * Produces the project stream, model table and model count for either source. embeddedShow copies
 * the built-in arrays, while readShowStreams loads two word files through readWordFile, which
 * checks the size before it allocates and names the path in its error messages.
 */
#include "app/show_files.h"

#include <cstdio>
#include <cstring>

#include "embedded/embedded.h"

namespace {
// Far beyond any real show (the tables hold 64 scenes of 64 objects of 24 tracks of 132 words,
// about 13 M words); keeps a corrupt file from exhausting memory.
constexpr size_t kMaxStreamWords = 32u * 1024u * 1024u;
}

ShowStreams embeddedShow() {
  ShowStreams s;
  s.project.assign(embeddedProjectStream, embeddedProjectStream + embeddedProjectStreamWords);
  s.modelTable.assign(embeddedModelTable, embeddedModelTable + embeddedModelTableWords);
  s.modelCount = embeddedModelCount;
  return s;
}

bool readWordFile(const std::string& path, size_t maxWords, std::vector<int32_t>& words, std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *error = path + ": cannot open: " + std::strerror(errno);
    return false;
  }
  std::fseek(f, 0, SEEK_END);
  // ftell gives -1 on failure, which the size < 0 test below turns into an error.
  const long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  if (size < 0 || size % 4 != 0) {
    std::fclose(f);
    *error = path + ": size is not a whole number of 32-bit words";
    return false;
  }
  // Checked before allocating; the cap passed by readShowStreams, 32 Mi words, is 128 MiB.
  if (static_cast<size_t>(size) / 4 > maxWords) {
    std::fclose(f);
    *error = path + ": too large (" + std::to_string(size / 4) + " words)";
    return false;
  }
  std::vector<unsigned char> bytes(static_cast<size_t>(size));
  // An empty file skips the read and succeeds with no words.
  const size_t got = size ? std::fread(bytes.data(), 1, bytes.size(), f) : 0;
  std::fclose(f);
  if (got != bytes.size()) {
    *error = path + ": read error";
    return false;
  }
  words.resize(bytes.size() / 4);
  for (size_t i = 0; i < words.size(); ++i) {
    // Building the value from single bytes makes it independent of the host's byte order: 01 02 00
    // 00 gives 513. The casts keep the shifts unsigned.
    const uint32_t w = static_cast<uint32_t>(bytes[4 * i]) | static_cast<uint32_t>(bytes[4 * i + 1]) << 8 |
                       static_cast<uint32_t>(bytes[4 * i + 2]) << 16 | static_cast<uint32_t>(bytes[4 * i + 3]) << 24;
    std::memcpy(&words[i], &w, 4);
  }
  return true;
}

bool readShowStreams(const std::string& dir, ShowStreams& streams, std::string* error) {
  if (!readWordFile(dir + "/project.words", kMaxStreamWords, streams.project, error)) return false;
  std::vector<int32_t> models;
  const std::string modelsPath = dir + "/models.words";
  if (!readWordFile(modelsPath, kMaxStreamWords, models, error)) return false;
  // Word 0 is the count, so the test for an empty file must come before models[0] is read.
  if (models.empty() || models[0] < 0 || models[0] > 64) {
    *error = modelsPath + ": model count " + (models.empty() ? std::string("missing") : std::to_string(models[0])) +
             " is outside 0..64";
    return false;
  }
  streams.modelCount = models[0];
  streams.modelTable.assign(models.begin() + 1, models.end());
  return true;
}
