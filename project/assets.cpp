// The asset list reader, the two texture passes and the model loop.
#include "project/assets.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/shared_state.h"
#include "gpu/gl_extensions.h"
#include "mesh/model_tables.h"
#include "project/blank_texture.h"
#include "project/image_file.h"
#include "texgen/texgen.h"

namespace {

// Side of the all-zero texture a description file that cannot be made is left with.
constexpr int kBlankAssetSide = 512;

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
  while ((c = std::getc(file)) != EOF && std::isspace(c)) {}
  if (c == EOF) return false;
  size_t n = 0;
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
  return errno == 0 && *end == '\0';
}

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
    setRepeatAndMipmapFilters();
    return;
  }
  glGenTextures(1, &textureSlot[i]);
  glBindTexture(GL_TEXTURE_2D, textureSlot[i]);
  setRepeatAndMipmapFilters();
  gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, image.size, image.size, GL_RGBA, GL_UNSIGNED_BYTE,
                    image.pixels);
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

}  // namespace

bool isTextureDescriptionName(const char* name) {
  const size_t n = std::strlen(name);
  return n >= 3 && name[n - 1] == 'x' && name[n - 3] == 'e';
}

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
  std::FILE* file = std::fopen(listPath, "r");
  if (!file) return fail("cannot open the asset list");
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
  for (GLuint& work : workTextures) {
    work = makeBlankTexture(texGenSize);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  }
  for (int i = 0; i < list.count; ++i) {
    if (!isTextureDescriptionName(list.names[i].c_str())) continue;
    assetLoadCheck();
    clearTexLayers();
    generateTexture(list.names[i].c_str(), i);
  }
  glDeleteTextures(kWorkTextureCount, workTextures);
  for (GLuint& work : workTextures) work = 0;

  for (int i = 0; i < list.count; ++i) {
    assetLoadCheck();
    if (isTextureDescriptionName(list.names[i].c_str()))
      uploadGenerated(i);
    else
      loadImage(i, list.names[i]);
  }
  glDisable(GL_TEXTURE_2D);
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
    // Each model keeps its own copy of its words for the life of the process; building a model
    // again replaces the copy of its previous build.
    static int32_t* modelWordCopies[kMaxModels] = {};
    delete[] modelWordCopies[j];
    auto* words = modelWordCopies[j] = new int32_t[w > 0 ? w : 1];
    std::memcpy(words, models.words + pos, sizeof(int32_t) * static_cast<size_t>(w));
    pos += static_cast<size_t>(w);
    buildModel(words, w, j);
  }
}

bool loadAssets(const char* listPath, const ModelTableView& models, std::string* error) {
  AssetList list;
  if (!readAssetList(listPath, list, error)) return false;
  std::string textsError;
  loadTexGenTexts(textsPathFor(listPath).c_str(), &textsError);
  makeAssetTextures(list);
  buildModels(models);
  return true;
}
