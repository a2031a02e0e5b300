// Snapshots of compiled shows and the comparison that picks the reload steps.
#include "compiler/show_diff.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "base/input_file.h"

namespace showc {

namespace {

// The text operation of texture descriptions, and where its text number sits.
constexpr int32_t kTextOp = 26;
// Layer numbers start at 1, so a limit of 80 allows at most 79 layer records. That matches
// kTexLayers in schema.h, as kMaxParams matches kTexParams.
constexpr int32_t kTextParam = 4;
constexpr int32_t kMaxLayers = 80;
constexpr int32_t kMaxParams = 60;

// Regular files only, opened without blocking: a FIFO put where an image was must not hold the
// compile thread (and with it every later reload).
bool readWholeFile(const std::string& path, std::vector<unsigned char>& bytes, std::string* error) {
  std::string why;
  if (inputfile::readRegular(path.c_str(), kMaxSnapshotFileBytes, bytes, &why)) return true;
  *error = path + ": " + why;
  return false;
}

// Works the same on any host byte order: bytes 1A 00 00 00 give 26. It does no bounds check, so
// callers must keep word below size / 4. Widening to uint32_t first keeps the shift by 24 out of a
// sign bit.
int32_t wordAt(const std::vector<unsigned char>& b, size_t word) {
  const size_t i = 4 * word;
  return static_cast<int32_t>(static_cast<uint32_t>(b[i]) | static_cast<uint32_t>(b[i + 1]) << 8 |
                              static_cast<uint32_t>(b[i + 2]) << 16 | static_cast<uint32_t>(b[i + 3]) << 24);
}

// File names are left out because diffShows compares slots only once the name lists agree. The
// drawn texts count because an edited text changes the picture while the description bytes stay
// the same.
bool sameTexture(const SnapshotTexture& a, const SnapshotTexture& b) {
  return a.picture == b.picture && a.bytes == b.bytes && a.texts == b.texts;
}

}  // namespace

std::vector<unsigned char> descriptionBytes(const std::vector<int32_t>& words) {
  std::vector<unsigned char> out(words.size() * 4);
  for (size_t i = 0; i < words.size(); ++i) {
    const uint32_t w = static_cast<uint32_t>(words[i]);
    for (int k = 0; k < 4; ++k) out[4 * i + k] = static_cast<unsigned char>(w >> (8 * k));
  }
  return out;
}

// Layout walked here: three leading words, the third being the layer count, then for each layer
// from 1 a parameter count and, if that is positive, the operation and its parameters. With words
// {x, y, 2, 5, 26, p0..p4} the only layer has its operation at word 4 and p4 at word 9.
std::vector<std::string> textsDrawnBy(const std::vector<unsigned char>& description,
                                      const std::vector<std::string>& texts) {
  std::vector<std::string> drawn;
  const size_t words = description.size() / 4;
  if (words < 3) return drawn;
  const int32_t layers = wordAt(description, 2);
  size_t at = 3;
  for (int32_t l = 1; l < layers && l < kMaxLayers && at < words; ++l) {
    const int32_t count = wordAt(description, at++);
    if (count <= 0) continue;
    if (count > kMaxParams || at + 1 + static_cast<size_t>(count) > words) break;
    const int32_t op = wordAt(description, at);
    // With three texts, -0.5 selects text 0, 2.9 selects text 2, and 3.0 or NaN gives "". The
    // empty entry is still pushed, so entries keep their layer order.
    if (op == kTextOp) {
      // Parameters past the layer's count read as 0: the generator clears them before each file.
      const double p = count > kTextParam ? std::bit_cast<float>(wordAt(description, at + 1 + kTextParam)) : 0.0f;
      // The generator truncates the parameter toward zero; a number outside the table draws nothing.
      const bool fits = p > -1.0 && p < static_cast<double>(texts.size());
      drawn.push_back(fits ? texts[static_cast<size_t>(std::trunc(p))] : std::string());
    }
    at += 1 + static_cast<size_t>(count);
  }
  return drawn;
}

// Everything is gathered in a local snapshot and moved to out at the end, so a failure leaves the
// caller's previous snapshot as it was.
bool snapshotShow(const CompiledShow& show, ShowSnapshot& out, std::string* error) {
  ShowSnapshot s;
  s.project = show.project;
  s.texts = show.texts;
  size_t pos = 0;
  // The table is a run of length-prefixed records: {2, 7, 8, 0} with a modelCount of 2 splits into
  // {7, 8} and an empty model.
  for (int32_t m = 0; m < show.modelCount; ++m) {
    if (pos >= show.modelTable.size()) {
      *error = "model table: ends before model " + std::to_string(m);
      return false;
    }
    const int32_t w = show.modelTable[pos++];
    // Comparing against the words left, rather than adding w to pos, cannot overflow; pos is at
    // most the table size here.
    if (w < 0 || static_cast<size_t>(w) > show.modelTable.size() - pos) {
      *error = "model table: model " + std::to_string(m) + " has " + std::to_string(w) + " words";
      return false;
    }
    s.models.emplace_back(show.modelTable.begin() + static_cast<std::ptrdiff_t>(pos),
                          show.modelTable.begin() + static_cast<std::ptrdiff_t>(pos + static_cast<size_t>(w)));
    pos += static_cast<size_t>(w);
  }
  for (const Asset& a : show.assets) {
    SnapshotTexture t;
    t.fileName = a.fileName;
    t.picture = a.picture;
    if (a.image && !a.picture) {
      if (!readWholeFile(a.imagePath, t.bytes, error)) return false;
    } else {
      t.bytes = descriptionBytes(a.description);
      t.texts = textsDrawnBy(t.bytes, show.texts);
    }
    s.textures.push_back(std::move(t));
  }
  s.musicPath = show.musicPath;
  if (!s.musicPath.empty() && !readWholeFile(s.musicPath, s.music, error)) return false;
  out = std::move(s);
  return true;
}

ShowChanges diffShows(const ShowSnapshot& loaded, const ShowSnapshot& next) {
  ShowChanges c;
  c.project = loaded.project != next.project;
  c.texts = loaded.texts != next.texts;
  // Once the sizes or a name differ, slot numbers no longer mean the same entry in both shows, so
  // single slots are compared only when the lists match.
  bool sameList = loaded.textures.size() == next.textures.size();
  for (size_t i = 0; sameList && i < next.textures.size(); ++i)
    sameList = loaded.textures[i].fileName == next.textures[i].fileName;
  c.allTextures = !sameList;
  if (sameList)
    for (size_t i = 0; i < next.textures.size(); ++i)
      if (!sameTexture(loaded.textures[i], next.textures[i])) c.textures.push_back(static_cast<int>(i));
  c.modelCount = loaded.models.size() != next.models.size();
  // Walks the next show only, so a dropped model shows up just in modelCount. Going from {A, B, C}
  // to {A, X} gives models {1} and modelCount true.
  for (size_t m = 0; m < next.models.size(); ++m)
    if (m >= loaded.models.size() || loaded.models[m] != next.models[m]) c.models.push_back(static_cast<int>(m));
  // A renamed module with the same contents is no change; the emptiness test catches music added
  // or removed even when the file itself is empty.
  c.music = loaded.musicPath.empty() != next.musicPath.empty() || loaded.music != next.music;
  return c;
}

}  // namespace showc
