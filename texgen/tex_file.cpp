// Texture description reader and the texts of the text operation: the guard at the edge. Every
// count and index is checked here against the table it fills, so the generator trusts the tables.
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "base/input_file.h"
#include "texgen/texgen.h"

// Turns the bytes of one description into filled layer and grid tables, and holds the list of
// texts that text layers draw from. parseTexDescription wraps the bytes in a WordReader; the
// header, readLayers and readGrids move that one cursor forward in file order, so none can be
// skipped or swapped. The first check that fails writes its message through the reader, and its
// false travels straight up. The texts take no part in parsing: the generator looks them up while
// drawing.
TexLayer texLayers[kMaxTexLayers];
TexGrid texGenGrids[kTexGrids];
// The parser leaves these three alone; generateTextureFromData sets them after a successful parse,
// so a refused file keeps the previous values. The starting pair agrees: 2^9 = 512.
int32_t texFileHeader = 0;
int32_t texGenExponent = 9;
int32_t texGenSize = 512;

namespace {

// Both writers hold this to 256 texts of 255 characters. Replacing the list ends the life of
// pointers texGenText gave out.
std::vector<std::string> g_texts;
// 256 texts of 255 characters take 64 KB; a file far beyond that is not a texts file.
constexpr size_t kMaxTextsFileBytes = 4u * 1024 * 1024;

std::string format(const char* fmt, auto... args) {
  char text[256];
  std::snprintf(text, sizeof text, fmt, args...);
  return text;
}

// Word cursor over the file image; every read is preceded by need().
struct WordReader {
  const unsigned char* data;
  size_t wordCount;
  std::string* error;
  size_t pos = 0;

  bool fail(const std::string& message) {
    if (error) *error = message;
    return false;
  }
  bool need(size_t n, const char* what) {
    // pos never passes wordCount, so the subtraction cannot wrap, and unlike pos + n it cannot
    // overflow for a large n.
    if (wordCount - pos >= n) return true;
    return fail(format("ends early: %s at word %zu needs %zu words, %zu left", what, pos, n,
                       wordCount - pos));
  }
  uint32_t nextWord() {
    const unsigned char* b = data + 4 * pos++;
    // Built byte by byte, so the host's byte order and the buffer's alignment do not matter: 1A 00
    // 00 00 gives 26.
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  }
  int32_t nextInt() { return static_cast<int32_t>(nextWord()); }
  float nextFloat() {
    const uint32_t bits = nextWord();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
};

// True when trunc(value) lies in lo..hi; NaN and infinities fail.
bool truncatesInto(float value, int lo, int hi) { return value > lo - 1.0f && value < hi + 1.0f; }

// Operations whose program samples t2 from unit trunc(p1).
bool readsSecondTexture(int32_t op) {
  // True at 2, 9, 14, 15, 16, 18 and 23. An entry has to follow its program, or a bad p[1] would
  // reach t2 unchecked.
  static constexpr bool kReadsT2[kTexTextOp] = {
      false, false, true,  false, false, false, false, false, false, true,  false, false, false,
      false, true,  true,  true,  false, true,  false, false, false, false, true,  false, false};
  return op < kTexTextOp && kReadsT2[op];
}

bool checkLayer(WordReader& in, int layer, const TexLayer& l, int32_t size) {
  const float* p = l.params;
  // The limits apply after truncation, as the generator truncates too: 2.9 counts as 2 and -0.5 as
  // 0, while 3 is refused.
  if (!truncatesInto(p[0], 0, kWorkTextureCount - 1))
    return in.fail(format("layer %d: work texture %g is out of range (0 to 2)", layer, p[0]));
  if (readsSecondTexture(l.op) && !truncatesInto(p[1], 0, kWorkTextureCount - 1))
    return in.fail(format("layer %d: second work texture %g is out of range (0 to 2)", layer, p[1]));
  if (l.op != kTexTextOp) return true;
  if (!truncatesInto(p[3], 0, kFontFaceCount - 1))
    return in.fail(format("layer %d: font %g is out of range (0 to 15)", layer, p[3]));
  // A text index that is not a number the table could hold would silently draw text 0; one
  // beyond the texts read is reported when the layer draws.
  if (!(p[4] > -2147483649.0f && p[4] < 2147483648.0f))
    return in.fail(format("layer %d: text index %g is not a text number", layer, p[4]));
  // The same expression as in drawTextLayer, so the height checked is the height drawn. The factor
  // is 1/512: p[2] = 120 in a 128-pixel texture gives 30 pixels.
  const double height = static_cast<double>(static_cast<float>(size) * p[2]) * 0.001953125;
  // Negated so that NaN fails; the limit is 1025 because 1024.9 is drawn as 1024.
  if (!(height >= 1.0 && height < 1025.0))
    return in.fail(format("layer %d: glyph height %g is out of range (1 to 1024)", layer, height));
  return true;
}

bool readLayers(WordReader& in, int32_t layerCount, int32_t size) {
  for (int layer = 1; layer < layerCount; ++layer) {
    if (!in.need(1, "layer parameter count")) return false;
    const int32_t count = in.nextInt();
    TexLayer& l = texLayers[layer];
    l.paramCount = count;
    if (count < 0) return in.fail(format("layer %d: parameter count %d is negative", layer, count));
    // A zero count is the whole record: no operation word follows, and the generator skips the
    // layer.
    if (count == 0) continue;
    if (count > kMaxTexParams)
      return in.fail(format("layer %d: parameter count %d is out of range (at most 60)", layer, count));
    if (!in.need(1 + static_cast<size_t>(count), "layer record")) return false;
    l.op = in.nextInt();
    if (l.op < 0 || l.op > kTexTextOp)
      return in.fail(format("layer %d: operation %d is out of range (0 to 26)", layer, l.op));
    for (int i = 0; i < count; ++i) l.params[i] = in.nextFloat();
    if (!checkLayer(in, layer, l, size)) return false;
  }
  return true;
}

bool readGrids(WordReader& in) {
  if (!in.need(kTexGrids, "grid flags")) return false;
  int32_t flags[kTexGrids];
  for (int32_t& flag : flags) flag = in.nextInt();
  for (int g = 0; g < kTexGrids; ++g) {
    if (flags[g] != 0 && flags[g] != 1)
      return in.fail(format("grid %d: flag %d is neither 0 (absent) nor 1 (present)", g, flags[g]));
    if (flags[g] != 1) continue;
    if (!in.need(2, "grid header")) return false;
    TexGrid& grid = texGenGrids[g];
    grid.mode = in.nextInt();
    // Unsigned, so a negative side turns into a huge one and the upper limit alone refuses it.
    grid.side = in.nextWord();
    if (grid.side > static_cast<uint32_t>(kMaxTexGridSide))
      return in.fail(format("grid %d: side %u is out of range (at most 512)", g, grid.side));
    // Modes 0 and 1 have one value a cell, the rest three; the cast puts negative modes among the
    // rest.
    const int values = static_cast<uint32_t>(grid.mode) > 1u ? 3 : 1;
    const size_t cells = size_t(grid.side) * grid.side;
    // Covers the whole block at once, so the loop below reads without checks; 512 x 512 cells of
    // three values are 786432 words.
    if (!in.need(cells * values, "grid cells")) return false;
    for (size_t c = 0; c < cells; ++c)
      for (int v = 0; v < values; ++v) grid.planes[v][c] = static_cast<uint8_t>(in.nextWord());
  }
  return true;
}

}  // namespace

void clearTexLayers() {
  for (TexLayer& layer : texLayers) {
    layer.op = 0;
    layer.paramCount = 0;
    // Parameters 25 to 59 keep their old values; the drawing code reads none past p[9].
    for (int i = 0; i < kClearedTexParams; ++i) layer.params[i] = 0.0f;
  }
}

bool parseTexDescription(const unsigned char* data, size_t size, TexFileInfo& info,
                         std::string* error) {
  WordReader in{data, size / 4, error};
  if (size % 4 != 0)
    return in.fail(format("size %zu bytes is not a whole number of 32-bit words (%zu trailing bytes)", size, size % 4));
  if (!in.need(3, "file header")) return false;
  info.header = in.nextInt();
  info.exponent = in.nextInt();
  info.layerCount = in.nextInt();
  // Has to come before the shift below, which a negative or too large exponent would make
  // undefined.
  if (info.exponent < 0 || info.exponent > kMaxTexExponent)
    return in.fail(format("size exponent %d is out of range (0 to 10)", info.exponent));
  if (info.layerCount < 0 || info.layerCount > kMaxTexLayers)
    return in.fail(format("layer count %d is out of range (0 to 80)", info.layerCount));
  const int32_t textureSize = 1 << info.exponent;
  if (!readLayers(in, info.layerCount, textureSize) || !readGrids(in)) return false;
  info.wordsRead = in.pos;
  return true;
}

int loadTexGenTexts(const char* path, std::string* error) {
  g_texts.clear();
  std::string why;
  std::vector<unsigned char> bytes;
  if (!inputfile::readRegular(path, kMaxTextsFileBytes, bytes, &why)) {
    if (why.rfind("cannot open", 0) == 0) why = "cannot open the texts file" + why.substr(11);
    if (error) *error = std::string(path) + ": " + why;
    return 0;
  }
  std::istringstream file(std::string(bytes.begin(), bytes.end()));
  std::string line;
  while (std::getline(file, line)) {
    // Lines ending in CR LF would otherwise keep a CR that counts toward the length limit.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Tested with a line in hand, so exactly 256 lines give no message and the 257th does.
    if (static_cast<int>(g_texts.size()) == kMaxTexTexts) {
      std::fprintf(stderr, "%s: more than %d texts; the rest are ignored\n", path, kMaxTexTexts);
      break;
    }
    if (line.size() > static_cast<size_t>(kMaxTexTextLength)) {
      std::fprintf(stderr, "%s: text %zu is longer than %d characters and is cut\n", path,
                   g_texts.size(), kMaxTexTextLength);
      line.resize(kMaxTexTextLength);
    }
    // Blank lines are stored too; dropping one would shift the index of every later text.
    g_texts.push_back(line);
  }
  return static_cast<int>(g_texts.size());
}

void setTexGenTexts(const std::string* texts, int count) {
  // Keeps the loader's two limits, but without messages; count must not be negative.
  g_texts.assign(texts, texts + (count < kMaxTexTexts ? count : kMaxTexTexts));
  for (std::string& text : g_texts)
    if (text.size() > static_cast<size_t>(kMaxTexTextLength)) text.resize(kMaxTexTextLength);
}

int texGenTextCount() { return static_cast<int>(g_texts.size()); }

// The text of index i, or null when no such text was read.
const char* texGenText(int i) {
  return i >= 0 && i < static_cast<int>(g_texts.size()) ? g_texts[i].c_str() : nullptr;
}
