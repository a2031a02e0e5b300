/*
 * Supplies a show's project stream and model table, either copied from the arrays built into the
 * player or read from a folder. Folder reads take the project first, then the models, both through
 * readWordFile, which settles the file's size before it allocates. The models file is then split
 * into its leading count and the table, and the table is checked before the read succeeds. Failure
 * gives false and a message in *error; streams may by then already hold the new project or table.
 */
#include "app/show_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/input_file.h"
#include "embedded/embedded.h"
#include "project/assets.h"
#include "project/loader.h"

namespace {
// Far beyond any real model table (64 models of a few hundred words each); keeps a corrupt file
// from exhausting memory.
constexpr size_t kMaxModelTableWords = 32u * 1024u * 1024u;
}

ShowStreams embeddedShow() {
  ShowStreams s;
  s.project.assign(embeddedProjectStream, embeddedProjectStream + embeddedProjectStreamWords);
  s.modelTable.assign(embeddedModelTable, embeddedModelTable + embeddedModelTableWords);
  s.modelCount = embeddedModelCount;
  return s;
}

bool readWordFile(const std::string& path, size_t maxWords, std::vector<int32_t>& words, std::string* error) {
  std::string why;
  std::FILE* f = inputfile::openRegular(path.c_str(), &why);
  if (!f) {
    *error = path + ": " + why;
    return false;
  }
  struct stat st {};
  const long size = ::fstat(::fileno(f), &st) == 0 ? static_cast<long>(st.st_size) : -1;
  if (size < 0 || size % 4 != 0) {
    std::fclose(f);
    *error = path + ": size is not a whole number of 32-bit words";
    return false;
  }
  if (static_cast<size_t>(size) / 4 > maxWords) {
    std::fclose(f);
    *error = path + ": too large (" + std::to_string(size / 4) + " words; at most " + std::to_string(maxWords) + ")";
    return false;
  }
  std::vector<unsigned char> bytes(static_cast<size_t>(size));
  // An empty file skips the read and succeeds with no words, so readShowStreams has to turn down
  // an empty models file itself.
  const size_t got = size ? std::fread(bytes.data(), 1, bytes.size(), f) : 0;
  std::fclose(f);
  if (got != bytes.size()) {
    *error = path + ": read error";
    return false;
  }
  words.resize(bytes.size() / 4);
  for (size_t i = 0; i < words.size(); ++i) {
    // Built from single bytes so the result does not depend on the host's byte order: 01 02 00 00
    // gives 513. The bits are then copied unchanged into the signed word.
    const uint32_t w = static_cast<uint32_t>(bytes[4 * i]) | static_cast<uint32_t>(bytes[4 * i + 1]) << 8 |
                       static_cast<uint32_t>(bytes[4 * i + 2]) << 16 | static_cast<uint32_t>(bytes[4 * i + 3]) << 24;
    std::memcpy(&words[i], &w, 4);
  }
  return true;
}

bool readShowStreams(const std::string& dir, ShowStreams& streams, std::string* error) {
  if (!readWordFile(dir + "/project.words", kMaxProjectStreamWords, streams.project, error)) return false;
  std::vector<int32_t> models;
  const std::string modelsPath = dir + "/models.words";
  if (!readWordFile(modelsPath, kMaxModelTableWords, models, error)) return false;
  // The empty test comes first because the other two read models[0].
  if (models.empty() || models[0] < 0 || models[0] > 64) {
    *error = modelsPath + ": model count " + (models.empty() ? std::string("missing") : std::to_string(models[0])) +
             " is outside 0..64";
    return false;
  }
  streams.modelCount = models[0];
  streams.modelTable.assign(models.begin() + 1, models.end());
  // The table follows the count word, so its word offsets in the file are one more.
  const ModelTableView view{streams.modelTable.data(), streams.modelTable.size(), streams.modelCount};
  std::string why;
  if (!checkModelTable(view, 1, &why)) {
    *error = modelsPath + ": " + why;
    return false;
  }
  return true;
}
