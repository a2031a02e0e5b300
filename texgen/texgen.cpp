// The texture generator: reads one description file, draws its layers into an offscreen
// framebuffer of the texture's size and reads the final work texture back into pendingImages.
//
// Drawing offscreen keeps the result independent of the window: a window smaller than the
// texture, hidden or covered would lose pixels. Everything else is what drawing into the back
// buffer of a visible window at least as large does: same viewport, projection, clears, quads and
// copies (a driver may round interpolated coordinates a little differently per target).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "base/input_file.h"
#include "base/shared_state.h"
#include "gpu/gl_extensions.h"
#include "platform/bitmap_font.h"
#include "platform/platform.h"
#include "texgen/texgen.h"

GLuint workTextures[kWorkTextureCount] = {};

const FontFace kFontFaces[kFontFaceCount] = {
    {"Arial", "sans-serif"},     {"Comic Sans MS", "sans-serif"},  {"Courier New", "monospace"},
    {"Fixedsys", "monospace"},   {"Impact", "sans-serif"},         {"Lucida Console", "monospace"},
    {"MS Sans Serif", "sans-serif"}, {"Script", "serif"},          {"Symbol", nullptr},
    {"System", "sans-serif"},    {"Tahoma", "sans-serif"},         {"Terminal", "monospace"},
    {"Times New Roman", "serif"}, {"Verdana", "sans-serif"},       {"Webdings", nullptr},
    {"Wingdings", nullptr}};

namespace {

// The largest file the tables can take in: header words, 79 full layer records, the grid flags
// and ten full three-plane grids. Bytes past it can only be trailing words, which are ignored.
constexpr size_t kMaxTexFileBytes =
    4 * (3 + size_t(kMaxTexLayers - 1) * (2 + kMaxTexParams) + kTexGrids +
         size_t(kTexGrids) * (2 + 3 * size_t(kMaxTexGridSide) * kMaxTexGridSide));

constexpr int kFontFirstCode = 32;
constexpr int kFontListCount = 96;
constexpr float kQuadDepth = -2.75f;
constexpr float kTextDepth = -2.7f;

GLuint g_fontListBase = 0;
bool g_offscreen = true;

// trunc(value) as an int; values outside the int range (and NaN) give 0. Only reached for
// parameters the reader did not range-check (t2 of programs that do not sample it, the text index).
int truncToInt(float value) {
  return value > -2147483520.0f && value < 2147483520.0f ? static_cast<int>(value) : 0;
}

// Framebuffer-object entry points. They are not among glExt's entries: fetched here, the core
// names when the context has them (GL 3.0 or ARB_framebuffer_object), the EXT names otherwise.
struct FramebufferCalls {
  PFNGLGENFRAMEBUFFERSPROC gen = nullptr;
  PFNGLDELETEFRAMEBUFFERSPROC destroy = nullptr;
  PFNGLBINDFRAMEBUFFERPROC bind = nullptr;
  PFNGLFRAMEBUFFERTEXTURE2DPROC attachTexture = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC status = nullptr;
  bool loaded = false;
};

bool hasExtension(const char* name) {
  const char* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (!list) return false;
  const size_t n = std::strlen(name);
  for (const char* at = std::strstr(list, name); at; at = std::strstr(at + n, name))
    if ((at == list || at[-1] == ' ') && (at[n] == ' ' || at[n] == '\0')) return true;
  return false;
}

template <typename T>
T lookup(const char* name, const char* suffix) {
  return reinterpret_cast<T>(platform::glProcAddress((std::string(name) + suffix).c_str()));
}

FramebufferCalls& framebufferCalls() {
  static FramebufferCalls calls;
  if (calls.loaded) return calls;
  calls.loaded = true;
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const char* suffix = nullptr;
  if ((version && version[0] >= '3' && version[0] <= '9') || hasExtension("GL_ARB_framebuffer_object"))
    suffix = "";
  else if (hasExtension("GL_EXT_framebuffer_object"))
    suffix = "EXT";
  if (!suffix) return calls;
  calls.gen = lookup<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers", suffix);
  calls.destroy = lookup<PFNGLDELETEFRAMEBUFFERSPROC>("glDeleteFramebuffers", suffix);
  calls.bind = lookup<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer", suffix);
  calls.attachTexture = lookup<PFNGLFRAMEBUFFERTEXTURE2DPROC>("glFramebufferTexture2D", suffix);
  calls.status = lookup<PFNGLCHECKFRAMEBUFFERSTATUSPROC>("glCheckFramebufferStatus", suffix);
  return calls;
}

// The offscreen colour target of one file. Without framebuffer objects the generator draws
// into the current framebuffer, which then has to be at least as large as the texture.
struct OffscreenTarget {
  GLuint framebuffer = 0;
  GLuint colour = 0;
  GLint previous = 0;
};

void beginTarget(OffscreenTarget& target, int size) {
  if (!g_offscreen) return;
  FramebufferCalls& fb = framebufferCalls();
  if (!fb.gen || !fb.destroy || !fb.bind || !fb.attachTexture || !fb.status) {
    static bool told = false;
    if (!told) std::fprintf(stderr, "texture generator: no framebuffer objects; drawing into the window\n");
    told = true;
    return;
  }
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &target.previous);
  glGenTextures(1, &target.colour);
  glBindTexture(GL_TEXTURE_2D, target.colour);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  fb.gen(1, &target.framebuffer);
  fb.bind(GL_FRAMEBUFFER, target.framebuffer);
  fb.attachTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.colour, 0);
  if (fb.status(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    std::fprintf(stderr, "texture generator: offscreen target of %d pixels is incomplete; drawing into the window\n", size);
    fb.bind(GL_FRAMEBUFFER, static_cast<GLuint>(target.previous));
    fb.destroy(1, &target.framebuffer);
    glDeleteTextures(1, &target.colour);
    target = OffscreenTarget{};
  }
}

void endTarget(OffscreenTarget& target) {
  if (!target.framebuffer) return;
  FramebufferCalls& fb = framebufferCalls();
  fb.bind(GL_FRAMEBUFFER, static_cast<GLuint>(target.previous));
  fb.destroy(1, &target.framebuffer);
  glDeleteTextures(1, &target.colour);
}

bool readFile(const char* path, std::vector<unsigned char>& bytes, std::string* error) {
  std::string why;
  std::FILE* file = inputfile::openRegular(path, &why);
  if (!file) {
    *error = why.rfind("cannot open", 0) == 0 ? "cannot open the texture description file" + why.substr(11)
                                               : "the texture description file " + why;
    return false;
  }
  struct stat st {};
  const size_t length = ::fstat(::fileno(file), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
  if (length % 4 != 0) {
    std::fclose(file);
    *error = "size " + std::to_string(length) + " bytes is not a whole number of 32-bit words";
    return false;
  }
  bytes.resize(std::min(length, kMaxTexFileBytes));
  const size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    *error = "read error";
    return false;
  }
  bytes.resize(got);
  return true;
}

// Copies the framebuffer's (0, 0, size, size) into work texture k as level 0.
void storeInto(int k, int size) {
  glBindTexture(GL_TEXTURE_2D, workTextures[k]);
  glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, size, size, 0);
}

// The square at depth 2.75 covers every pixel centre under the 40-degree projection.
void drawFullViewQuad(bool turnedOver) {
  const float t0 = turnedOver ? 1.0f : 0.0f;
  const float t1 = 1.0f - t0;
  glBegin(GL_QUADS);
  glNormal3f(0.0f, 0.0f, 1.0f);
  glTexCoord2f(0.0f, t0); glVertex3f(-1.0f, -1.0f, kQuadDepth);
  glTexCoord2f(0.0f, t1); glVertex3f(-1.0f, 1.0f, kQuadDepth);
  glTexCoord2f(1.0f, t1); glVertex3f(1.0f, 1.0f, kQuadDepth);
  glTexCoord2f(1.0f, t0); glVertex3f(1.0f, -1.0f, kQuadDepth);
  glEnd();
}

void drawShaderLayer(const TexLayer& layer, int size) {
  const float* p = layer.params;
  glClear(GL_COLOR_BUFFER_BIT);
  const GLuint program = texOpPrograms[layer.op].programHandle;
  glExt.glUseProgram(program);
  for (int j = 1; j <= 9; ++j) {
    char name[4];
    std::snprintf(name, sizeof name, "v%d", j);
    glExt.glUniform1f(glExt.glGetUniformLocation(program, name), p[j]);
  }
  glExt.glUniform1i(glExt.glGetUniformLocation(program, "t1"), truncToInt(p[0]));
  for (int k = 0; k < kWorkTextureCount; ++k) {
    glExt.glActiveTexture(GL_TEXTURE0 + k);
    glExt.glBindTextureEXT(GL_TEXTURE_2D, workTextures[k]);
  }
  glExt.glUniform1i(glExt.glGetUniformLocation(program, "t2"), truncToInt(p[1]));
  drawFullViewQuad(false);
  glExt.glUseProgram(0);
  storeInto(truncToInt(p[0]), size);
}

// Says once per face name (not per layer) which installed font stands in for a face that is not
// installed under its own name.
void reportFontChoice(int faceIndex, const platform::BitmapFontChoice& choice) {
  static bool reported[kFontFaceCount] = {};
  if (choice.namedFamily || reported[faceIndex]) return;
  reported[faceIndex] = true;
  std::fprintf(stderr, "font \"%s\" is drawn with %s %s (%s)\n", kFontFaces[faceIndex].name,
               choice.family.c_str(), choice.style.c_str(), choice.file.c_str());
}

void drawTextLayer(const char* path, int layerNumber, const TexLayer& layer, int size) {
  const float* p = layer.params;
  const int target = truncToInt(p[0]);
  // Everything of this layer happens on unit 0, which draws the turned-over copy.
  glExt.glActiveTexture(GL_TEXTURE0);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);

  const int height = static_cast<int>(static_cast<double>(static_cast<float>(size) * p[2]) * 0.001953125);
  const int faceIndex = truncToInt(p[3]);
  const FontFace& face = kFontFaces[faceIndex];
  const int textIndex = truncToInt(p[4]);
  const char* text = texGenText(textIndex);
  platform::BitmapFontRequest request;
  request.family = face.name;
  request.fallback = face.fallback;
  request.text = text;
  request.pixelHeight = height;
  request.symbolCharset = truncToInt(p[1]) == 1;
  g_fontListBase = glGenLists(kFontListCount);
  std::string error;
  platform::BitmapFontChoice choice;
  if (!platform::buildBitmapFont(request, g_fontListBase, &choice, &error))
    std::fprintf(stderr, "%s: layer %d: %s\n", path, layerNumber, error.c_str());
  else
    reportFontChoice(faceIndex, choice);

  glRasterPos3f(p[5], p[6], kTextDepth);
  if (!text)
    std::fprintf(stderr, "%s: layer %d: text %d is not among the %d texts read; no text drawn\n",
                 path, layerNumber, textIndex, texGenTextCount());
  drawFontText(text);

  glDeleteLists(g_fontListBase, kFontListCount);
  glPopMatrix();
  glEnable(GL_TEXTURE_2D);
  glColor3f(1.0f, 1.0f, 1.0f);

  storeInto(target, size);
  for (int unit = 1; unit < kWorkTextureCount; ++unit) {
    glExt.glActiveTexture(GL_TEXTURE0 + unit);
    glDisable(GL_TEXTURE_2D);
  }
  glExt.glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, workTextures[target]);
  drawFullViewQuad(true);
  storeInto(target, size);
}

}  // namespace

void drawFontText(const char* text) {
  if (!text) return;
  GLubyte codes[kMaxTexTextLength];
  GLsizei count = 0;
  for (int i = 0; i < kMaxTexTextLength && text[i]; ++i) {
    const auto code = static_cast<unsigned char>(text[i]);
    if (code >= kFontFirstCode && code < kFontFirstCode + kFontListCount) codes[count++] = code;
  }
  glPushAttrib(GL_LIST_BIT);
  glListBase(g_fontListBase - kFontFirstCode);
  glCallLists(count, GL_UNSIGNED_BYTE, codes);
  glPopAttrib();
}

void setTexGenOffscreen(bool enabled) { g_offscreen = enabled; }

void releasePendingImage(int32_t assetIndex) {
  if (assetIndex < 0 || assetIndex >= kMaxAssets) return;
  delete[] pendingImages[assetIndex].pixels;
  pendingImages[assetIndex] = PendingImage{};
}

void generateTexture(const char* path, int32_t assetIndex) {
  if (assetIndex < 0 || assetIndex >= kMaxAssets) {
    std::fprintf(stderr, "%s: asset number %d is outside the texture slots\n", path, assetIndex);
    return;
  }
  releasePendingImage(assetIndex);
  std::vector<unsigned char> bytes;
  std::string error;
  if (!readFile(path, bytes, &error) || !generateTextureFromData(path, bytes.data(), bytes.size(), assetIndex, &error))
    std::fprintf(stderr, "%s: %s; the texture stays blank\n", path, error.c_str());
}

bool generateTextureFromData(const char* path, const unsigned char* data, size_t dataSize, int32_t assetIndex,
                             std::string* error) {
  if (assetIndex < 0 || assetIndex >= kMaxAssets) {
    *error = "asset number " + std::to_string(assetIndex) + " is outside the texture slots";
    return false;
  }
  releasePendingImage(assetIndex);
  TexFileInfo info;
  if (!parseTexDescription(data, dataSize, info, error)) return false;
  texFileHeader = info.header;
  texGenExponent = info.exponent;
  texGenSize = static_cast<int32_t>(std::pow(2.0, texGenExponent));
  const int size = texGenSize;

  OffscreenTarget target;
  beginTarget(target, size);

  glDisable(GL_LIGHTING);
  glViewport(0, 0, size, size);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(40.0, 1.0, 1.0, 10.0);
  glMatrixMode(GL_MODELVIEW);
  // White, as the loading screen leaves it; set here so the result does not depend on the caller.
  glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  for (int k = 0; k < kWorkTextureCount; ++k) storeInto(k, size);

  glPushMatrix();
  glLoadIdentity();
  int lastWritten = kWorkTextureCount - 1;
  for (int l = 1; l < info.layerCount; ++l) {
    const TexLayer& layer = texLayers[l];
    if (layer.paramCount <= 0) continue;
    if (layer.op == kTexTextOp)
      drawTextLayer(path, l, layer, size);
    else
      drawShaderLayer(layer, size);
    lastWritten = truncToInt(layer.params[0]);
  }

  const size_t bytesOut = static_cast<size_t>(size) * size * 4;
  auto* pixels = new unsigned char[bytesOut]();
  pendingImages[assetIndex] = PendingImage{pixels, size};
  glBindTexture(GL_TEXTURE_2D, workTextures[lastWritten]);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  glPopClientAttrib();
  glPopMatrix();

  endTarget(target);
  return true;
}
