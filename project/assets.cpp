// The asset list reader, the two texture passes and the model loop.
#include "project/assets.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/input_file.h"
#include "base/shared_state.h"
#include "gpu/gl_extensions.h"
#include "mesh/mesh_builder.h"
#include "mesh/model_tables.h"
#include "project/build_counts.h"
#include "project/blank_texture.h"
#include "project/image_file.h"
#include "texgen/texgen.h"

BuildCounts buildCounts;

namespace {

// Side of the all-zero texture a description file that cannot be made is left with.
constexpr int kBlankAssetSide = 512;

// Formats into 256 bytes; longer text is cut to 255 characters.
std::string format(const char* fmt, auto... args) {
  char text[256];
  std::snprintf(text, sizeof text, fmt, args...);
  return text;
}

// Next whitespace-separated token. Returns false at the end of the file. A token longer than
// maxLength is consumed to its end with only maxLength characters kept; length gets its length.
bool nextToken(std::FILE* file, std::string& token, size_t maxLength, size_t* length) {
  token.clear();
  int c;
  // Leaves the first non-space character in c, which the loop below stores before reading on.
  while ((c = std::getc(file)) != EOF && std::isspace(c)) {}
  if (c == EOF) return false;
  size_t n = 0;
  // n counts the full length while the token stops growing at maxLength: a 600-character name with
  // a limit of 511 keeps 511 characters and reports 600, which lets the caller reject it.
  for (; c != EOF && !std::isspace(c); c = std::getc(file), ++n)
    if (n < maxLength) token.push_back(static_cast<char>(c));
  if (length) *length = n;
  return true;
}

bool parseCount(const std::string& token, long& value) {
  if (token.empty()) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtol(token.c_str(), &end, 10);
  // Overflow sets errno, and leftover characters stop end before the terminator, so "12a" and
  // "abc" both fail.
  return errno == 0 && *end == '\0';
}

// Acts on whichever texture is bound, so callers bind theirs first.
void setRepeatAndMipmapFilters() {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
}

void uploadGenerated(int i) {
  glExt.glActiveTexture(GL_TEXTURE0);
  const PendingImage& image = pendingImages[i];
  if (!image.pixels) {
    // The generator has reported why; the slot still gets a texture, all zero.
    textureSlot[i] = makeBlankTexture(kBlankAssetSide);
    // makeBlankTexture leaves its texture bound, so this replaces its GL_LINEAR minification with
    // the mipmap filter.
    setRepeatAndMipmapFilters();
    return;
  }
  glGenTextures(1, &textureSlot[i]);
  glBindTexture(GL_TEXTURE_2D, textureSlot[i]);
  setRepeatAndMipmapFilters();
  gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, image.size, image.size, GL_RGBA, GL_UNSIGNED_BYTE,
                    image.pixels);
  // GL has its own copy after the upload, so the generated pixels can go.
  releasePendingImage(i);
}

void loadImage(int i, const std::string& name) {
  std::string why;
  textureSlot[i] = loadImageTexture(name.c_str(), &why);
  if (textureSlot[i] == 0) {
    // Slot 0 draws untextured; the filters are not applied to some other bound texture.
    std::fprintf(stderr, "%s: cannot load the image (%s); texture slot %d stays empty\n",
                 name.c_str(), why.c_str(), i);
    return;
  }
  glBindTexture(GL_TEXTURE_2D, textureSlot[i]);
  setRepeatAndMipmapFilters();
}

// Each model keeps its own copy of its words for the life of the process; building a model again
// replaces the copy of its previous build.
int32_t* modelWordCopies[kMaxModels] = {};
const int32_t* keepModelWords(int32_t j, const int32_t* words, int32_t w) {
  delete[] modelWordCopies[j];
  auto* copy = modelWordCopies[j] = new int32_t[w > 0 ? w : 1];
  std::memcpy(copy, words, sizeof(int32_t) * static_cast<size_t>(w));
  return copy;
}

// The work textures of one generation pass, made as the load makes them.
void makeWorkTextures() {
  for (GLuint& work : workTextures) {
    work = makeBlankTexture(texGenSize);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  }
}
void deleteWorkTextures() {
  glDeleteTextures(kWorkTextureCount, workTextures);
  for (GLuint& work : workTextures) work = 0;
}

// An image decoded from memory into a new texture with the slot filters; 0 when it is refused.
GLuint imageFromMemory(const AssetData& asset, std::string* error) {
  std::string why;
  const GLuint name = loadImageTextureFromMemory(asset.bytes.data(), asset.bytes.size(), &why);
  if (name == 0) {
    *error = asset.name + ": cannot load the image (" + why + ")";
    return 0;
  }
  glBindTexture(GL_TEXTURE_2D, name);
  setRepeatAndMipmapFilters();
  return name;
}

// Generates a description in memory into pendingImages[slot] (work textures must exist).
bool generateFromMemory(int slot, const AssetData& asset, std::string* error) {
  clearTexLayers();
  if (generateTextureFromData(asset.name.c_str(), asset.bytes.data(), asset.bytes.size(), slot, error)) return true;
  *error = asset.name + ": " + *error;
  return false;
}

// Checks a description without drawing (the reader's tables are cleared before every file anyway).
bool descriptionReads(const AssetData& asset, std::string* error) {
  TexFileInfo info;
  clearTexLayers();
  if (parseTexDescription(asset.bytes.data(), asset.bytes.size(), info, error)) return true;
  *error = asset.name + ": " + *error;
  return false;
}

// A picture painted in memory, loaded as its PNG would be: the PNG a build writes has the
// texture's last row on top, and SOIL uploads a file's top row first, so the rows turn over.
// The pending pixels are released; 0 with the fault in why.
GLuint paintedPictureTexture(int i, std::string* why) {
  PendingImage& image = pendingImages[i];
  const size_t row = static_cast<size_t>(image.size) * 4;
  std::vector<unsigned char> flipped(row * static_cast<size_t>(image.size));
  for (int y = 0; y < image.size; ++y)
    std::memcpy(&flipped[row * static_cast<size_t>(y)], image.pixels + row * static_cast<size_t>(image.size - 1 - y), row);
  const GLuint name = uploadImageTexture(flipped.data(), image.size, image.size, 4, why);
  releasePendingImage(i);
  return name;
}

void loadPaintedPicture(int i, const std::string& name) {
  if (!pendingImages[i].pixels) {
    std::fprintf(stderr, "%s: the picture could not be painted; texture slot %d stays empty\n", name.c_str(), i);
    textureSlot[i] = 0;
    return;
  }
  std::string why;
  textureSlot[i] = paintedPictureTexture(i, &why);
  if (textureSlot[i] == 0) {
    std::fprintf(stderr, "%s: cannot load the picture (%s); texture slot %d stays empty\n", name.c_str(), why.c_str(), i);
    return;
  }
  glBindTexture(GL_TEXTURE_2D, textureSlot[i]);
  setRepeatAndMipmapFilters();
}

// Painted assets: descriptions, and pictures (a description whose painting is an image).
bool painted(const AssetData& a) { return a.picture || isTextureDescriptionName(a.name.c_str()); }

// A picture painted into pendingImages[i], uploaded as the PNG a build writes of it would be: that
// file has the texture's last row on top, and an image's top row goes up first, so the rows turn
// over. 0 when the upload fails.
GLuint uploadPicture(int i, std::string* error) {
  std::string why;
  const GLuint name = paintedPictureTexture(i, &why);
  if (name == 0) {
    *error = "cannot load the picture (" + why + ")";
    return 0;
  }
  glBindTexture(GL_TEXTURE_2D, name);
  setRepeatAndMipmapFilters();
  return name;
}

// The generated or painted pixels of slot i into a new texture that replaces the slot's.
bool uploadPainted(int i, const AssetData& a, std::string* error) {
  if (!a.picture) {
    const GLuint previous = textureSlot[i];
    textureSlot[i] = 0;
    uploadGenerated(i);
    if (previous != 0) glDeleteTextures(1, &previous);
    return true;
  }
  const GLuint picture = uploadPicture(i, error);
  if (picture == 0) {
    *error = a.name + ": " + *error;
    return false;
  }
  if (textureSlot[i] != 0) glDeleteTextures(1, &textureSlot[i]);
  textureSlot[i] = picture;
  return true;
}

// Puts a new texture into the slot, deleting the one it replaces.
void replaceSlot(int slot, GLuint texture) {
  if (textureSlot[slot] != 0 && textureSlot[slot] != texture) glDeleteTextures(1, &textureSlot[slot]);
  textureSlot[slot] = texture;
}

}  // namespace

// Case matters, and the character between the two is free. In "sky.eax" (7 characters) index 6 is
// 'x' and index 4 is 'e'; "sky.EAX" counts as an image. The length test keeps n - 3 from wrapping
// below zero.
bool isTextureDescriptionName(const char* name) {
  const size_t n = std::strlen(name);
  return n >= 3 && name[n - 1] == 'x' && name[n - 3] == 'e';
}

// The slash stays with the folder: "data/list.txt" gives "data/texts.txt", and a bare "list.txt"
// gives "texts.txt".
std::string textsPathFor(const char* listPath) {
  const char* slash = std::strrchr(listPath, '/');
  const std::string folder = slash ? std::string(listPath, slash + 1) : std::string();
  return folder + "texts.txt";
}

bool readAssetList(const char* listPath, AssetList& list, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = std::string(listPath) + ": " + why;
    return false;
  };
  std::string why;
  std::FILE* file = inputfile::openRegular(listPath, &why);
  if (!file) return fail(why.rfind("cannot open", 0) == 0 ? "cannot open the asset list" + why.substr(11) : "the asset list " + why);
  struct Closer {
    std::FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{file};

  std::string token;
  if (!nextToken(file, token, kMaxAssetNameLength, nullptr)) return fail("is empty");
  if (!nextToken(file, token, kMaxAssetNameLength, nullptr)) return fail("ends before the asset count");
  long count = 0;
  if (!parseCount(token, count)) return fail("asset count \"" + token + "\" is not a number");
  if (count < 0 || count > kMaxAssets)
    return fail(format("asset count %ld is out of range (0 to %d)", count, kMaxAssets));
  list.count = 0;
  for (int i = 0; i < count; ++i) {
    size_t length = 0;
    if (!nextToken(file, list.names[i], kMaxAssetNameLength, &length))
      return fail(format("ends early: %d of %ld names read", i, count));
    if (length > static_cast<size_t>(kMaxAssetNameLength))
      return fail(format("name %d is %zu characters long (at most %d)", i, length, kMaxAssetNameLength));
    // A NUL would cut the name short when it is opened, naming another file.
    if (list.names[i].find('\0') != std::string::npos) return fail(format("name %d holds a NUL byte", i));
  }
  if (!nextToken(file, token, kMaxAssetNameLength, nullptr)) return fail("ends before its closing word");
  list.count = static_cast<int32_t>(count);
  return true;
}

namespace {
void (*g_assetLoadCheck)() = nullptr;
void assetLoadCheck() {
  if (g_assetLoadCheck) g_assetLoadCheck();
}
}  // namespace

void setAssetLoadCheck(void (*check)()) { g_assetLoadCheck = check; }

void makeAssetTextures(const AssetList& list) {
  glEnable(GL_TEXTURE_2D);
  makeWorkTextures();
  for (int i = 0; i < list.count; ++i) {
    if (!isTextureDescriptionName(list.names[i].c_str())) continue;
    assetLoadCheck();
    clearTexLayers();
    generateTexture(list.names[i].c_str(), i);
  }
  deleteWorkTextures();

  for (int i = 0; i < list.count; ++i) {
    assetLoadCheck();
    if (isTextureDescriptionName(list.names[i].c_str()))
      uploadGenerated(i);
    else
      loadImage(i, list.names[i]);
    ++buildCounts.textures[i];
  }
  ++buildCounts.texturePasses;
  glDisable(GL_TEXTURE_2D);
}

bool remakeTextureSlot(int slot, const AssetData& asset, std::string* error) {
  if (slot < 0 || slot >= kMaxAssets) {
    *error = asset.name + ": texture slot " + std::to_string(slot) + " is outside 0 to 63";
    return false;
  }
  if (!painted(asset)) {
    const GLuint image = imageFromMemory(asset, error);
    if (image == 0) return false;
    replaceSlot(slot, image);
    ++buildCounts.textures[slot];
    return true;
  }
  if (!descriptionReads(asset, error)) return false;
  glEnable(GL_TEXTURE_2D);
  makeWorkTextures();
  bool made = generateFromMemory(slot, asset, error);
  deleteWorkTextures();
  if (made) made = uploadPainted(slot, asset, error);
  if (made) ++buildCounts.textures[slot];
  glDisable(GL_TEXTURE_2D);
  return made;
}

bool remakeAllTextures(const std::vector<AssetData>& assets, std::string* error) {
  if (assets.size() > static_cast<size_t>(kMaxAssets)) {
    *error = "the asset list holds " + std::to_string(assets.size()) + " textures, at most 64";
    return false;
  }
  const int count = static_cast<int>(assets.size());
  for (const AssetData& a : assets)
    if (painted(a) && !descriptionReads(a, error)) return false;
  GLuint images[kMaxAssets] = {};
  glEnable(GL_TEXTURE_2D);
  for (int i = 0; i < count; ++i) {
    if (painted(assets[i])) continue;
    images[i] = imageFromMemory(assets[i], error);
    if (images[i] == 0) {
      glDeleteTextures(count, images);
      glDisable(GL_TEXTURE_2D);
      return false;
    }
  }
  makeWorkTextures();
  bool made = true;
  for (int i = 0; i < count && made; ++i)
    if (painted(assets[i])) made = generateFromMemory(i, assets[i], error);
  deleteWorkTextures();
  if (!made) {
    for (int i = 0; i < count; ++i) releasePendingImage(i);
    glDeleteTextures(count, images);
    glDisable(GL_TEXTURE_2D);
    return false;
  }
  for (int i = 0; i < kMaxAssets; ++i) {
    if (i >= count) {
      replaceSlot(i, 0);
      continue;
    }
    // A picture whose upload fails after the checks leaves its slot empty, as the load would.
    if (painted(assets[i])) {
      std::string uploadError;
      if (!uploadPainted(i, assets[i], &uploadError)) {
        replaceSlot(i, 0);
        std::fprintf(stderr, "%s\n", uploadError.c_str());
      }
    } else {
      replaceSlot(i, images[i]);
    }
    ++buildCounts.textures[i];
  }
  ++buildCounts.texturePasses;
  glDisable(GL_TEXTURE_2D);
  return true;
}

bool remakeModel(int32_t index, const int32_t* words, int32_t wordCount, std::string* error) {
  if (index < 0 || index >= kMaxModels || wordCount < 0) {
    *error = "model " + std::to_string(index) + ": outside the model table";
    return false;
  }
  if (!rebuildModel(words, wordCount, index)) {
    *error = std::string(lastModelFault()) + "; the previous model is kept";
    return false;
  }
  keepModelWords(index, words, wordCount);
  ++buildCounts.models[index];
  return true;
}

bool checkModelTable(const ModelTableView& models, size_t firstWord, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (models.modelCount < 0 || models.modelCount > kMaxModels)
    return fail(format("model count %d is out of range (0 to %d)", models.modelCount, kMaxModels));
  size_t pos = 0;
  for (int32_t j = 0; j < models.modelCount; ++j) {
    if (pos >= models.wordCount)
      return fail(format("ends before model %d of %d (word %zu)", j, models.modelCount, firstWord + pos));
    const int32_t w = models.words[pos];
    const size_t left = models.wordCount - pos - 1;
    if (w < 0 || static_cast<size_t>(w) > left)
      return fail(format("model %d has %d words at word %zu, %zu left", j, w, firstWord + pos, left));
    pos += 1 + static_cast<size_t>(w);
  }
  if (pos != models.wordCount)
    return fail(format("%zu words after the last model (word %zu)", models.wordCount - pos, firstWord + pos));
  return true;
}

void buildModels(const ModelTableView& models) {
  int32_t count = models.modelCount;
  if (count < 0 || count > kMaxModels) {
    std::fprintf(stderr, "model table: model count %d is out of range (0 to %d)\n", count, kMaxModels);
    count = count < 0 ? 0 : kMaxModels;
  }
  modelCount = count;
  if (traceOutput) std::puts("\nMODELZ");
  size_t pos = 0;
  for (int32_t j = 0; j < count; ++j) {
    assetLoadCheck();
    if (pos >= models.wordCount) {
      std::fprintf(stderr, "model table: ends before model %d of %d\n", j, count);
      return;
    }
    const int32_t w = models.words[pos++];
    if (w < 0 || static_cast<size_t>(w) > models.wordCount - pos) {
      std::fprintf(stderr, "model table: model %d has %d words, %zu left\n", j, w, models.wordCount - pos);
      return;
    }
    const int32_t* words = keepModelWords(j, models.words + pos, w);
    pos += static_cast<size_t>(w);
    buildModel(words, w, j);
    ++buildCounts.models[j];
  }
}

bool loadAssets(const char* listPath, const ModelTableView& models, std::string* error) {
  AssetList list;
  if (!readAssetList(listPath, list, error)) return false;
  std::string textsError;
  if (loadTexGenTexts(textsPathFor(listPath).c_str(), &textsError) == 0 && !textsError.empty())
    std::fprintf(stderr, "%s; text layers draw no text\n", textsError.c_str());
  makeAssetTextures(list);
  buildModels(models);
  return true;
}

void makeMemoryAssetTextures(const MemoryAsset* assets, int count) {
  if (count > kMaxAssets) {
    std::fprintf(stderr, "show: %d textures, the slots hold %d; the rest are left out\n", count, kMaxAssets);
    count = kMaxAssets;
  }
  glEnable(GL_TEXTURE_2D);
  for (GLuint& work : workTextures) {
    work = makeBlankTexture(texGenSize);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  }
  std::vector<unsigned char> bytes;
  for (int i = 0; i < count; ++i) {
    const MemoryAsset& a = assets[i];
    if (a.kind == MemoryAsset::Image || !a.words) continue;
    bytes.resize(a.words->size() * 4);
    for (size_t k = 0; k < a.words->size(); ++k) {
      const auto w = static_cast<uint32_t>((*a.words)[k]);
      for (int b = 0; b < 4; ++b) bytes[4 * k + b] = static_cast<unsigned char>(w >> (8 * b));
    }
    clearTexLayers();
    std::string error;
    if (!generateTextureFromData(a.name.c_str(), bytes.data(), bytes.size(), i, &error))
      std::fprintf(stderr, "%s: %s; the texture stays blank\n", a.name.c_str(), error.c_str());
  }
  glDeleteTextures(kWorkTextureCount, workTextures);
  for (GLuint& work : workTextures) work = 0;

  for (int i = 0; i < count; ++i) {
    const MemoryAsset& a = assets[i];
    if (a.kind == MemoryAsset::Description) {
      uploadGenerated(i);
    } else if (a.kind == MemoryAsset::Image) {
      loadImage(i, a.imagePath);
    } else {
      loadPaintedPicture(i, a.name);
    }
  }
  glDisable(GL_TEXTURE_2D);
}
