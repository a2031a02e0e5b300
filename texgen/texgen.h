// Texture generator: paints a texture description file layer by layer with the texture-operation
// programs and leaves the pixels in pendingImages for upload.
//
// Usage (once per asset list): create workTextures, then for every description file
// clearTexLayers() and generateTexture(path, asset); delete workTextures; upload pendingImages
// and releasePendingImage() each. Texts for the text operation come from loadTexGenTexts().
//
// Description file: little-endian 32-bit words: header, size exponent n (texture 2^n x 2^n),
// layer count N, layer records 1..N-1 (parameter count c; when c > 0 the operation and c float
// parameters), ten grid flags, then one grid block (mode, side s, s*s cells of 1 or 3 values)
// for every flag equal to 1.
//
// Layers draw into an offscreen framebuffer of the texture's size, so the window's size and
// visibility never matter; the drawing is the same as into a visible window that large.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include "base/gl.h"
#include "gpu/programs.h"  // kTexOpProgramCount, texOpPrograms

constexpr int kMaxTexLayers = 80;        // entry 0 is never filled from a file
constexpr int kMaxTexParams = 60;
constexpr int kClearedTexParams = 25;    // clearTexLayers() zeroes p0..p24
constexpr int kTexTextOp = 26;           // the text operation; 0..25 are programs
constexpr int kTexGrids = 10;
constexpr int kMaxTexGridSide = 512;
constexpr int kMaxTexExponent = 10;      // the full-view quad covers every pixel up to 1024
constexpr int kWorkTextureCount = 3;
constexpr int kFontFaceCount = 16;
constexpr int kMaxTexTexts = 256;
constexpr int kMaxTexTextLength = 255;   // characters a text draws at most

struct TexLayer {
  int32_t op = 0;          // 0..25 program of texOpPrograms, 26 text
  int32_t paramCount = 0;  // <= 0: not drawn
  float params[kMaxTexParams] = {};
};

// Grid cells, low 8 bits of each value; a one-value cell fills plane 0. Read so the whole file
// is consumed; nothing draws them.
struct TexGrid {
  int32_t mode = 0;
  uint32_t side = 0;
  uint8_t planes[3][kMaxTexGridSide * kMaxTexGridSide];
};

// What the reader found besides the layers.
struct TexFileInfo {
  int32_t header = 0;
  int32_t exponent = 9;
  int32_t layerCount = 0;  // N: records 1..N-1
  size_t wordsRead = 0;    // words consumed; trailing words are ignored
};

extern TexLayer texLayers[kMaxTexLayers];
extern TexGrid texGenGrids[kTexGrids];
extern int32_t texFileHeader;
extern int32_t texGenExponent;  // 9 before any file
extern int32_t texGenSize;      // 512 before any file; keeps the last file's size
extern GLuint workTextures[kWorkTextureCount];
// The bitmap font faces by index, each with the generic family that stands in for it when the
// face is not installed. The symbol faces (Symbol, Webdings, Wingdings) have none: they are the
// only ones that may resolve to a symbol font; every other face draws its text's Latin letters.
struct FontFace {
  const char* name;
  const char* fallback;  // "sans-serif", "serif", "monospace", or null for a symbol face
};
extern const FontFace kFontFaces[kFontFaceCount];

// Zeroes op, paramCount and p0..p24 of all 80 layers. The asset list calls it before each file.
void clearTexLayers();

// Reads a description file image into info, texLayers and texGenGrids, checking every count and
// index against its table (layers, parameters, grid side, operation, work-texture indices, font,
// exponent 0..10, glyph height). False with the fault in error; tables may then be part-filled.
bool parseTexDescription(const unsigned char* data, size_t size, TexFileInfo& info,
                         std::string* error);

// Reads the texts of the text operation from a text file, one text a line (index = line number,
// from 0). A missing file gives no texts (false, error says why); overlong lines are cut to 255
// characters and lines past 256 ignored, each with a message on stderr. Returns the count read.
int loadTexGenTexts(const char* path, std::string* error);
void setTexGenTexts(const std::string* texts, int count);  // tests and tools
int texGenTextCount();
const char* texGenText(int index);  // null when no such text was read

// Builds the 26 texture-operation programs into texOpPrograms. Needs glExt loaded.
void buildTexOpPrograms();

// The 26 fragment sources, in operation order.
extern const char* const kTexOpFragmentSources[kTexOpProgramCount];

// Renders the description file at path for asset number assetIndex into pendingImages[assetIndex].
// A missing or malformed file is reported on stderr (file and fault) and leaves no image.
// Needs texOpPrograms, workTextures, cleared texLayers and a current GL context.
void generateTexture(const char* path, int32_t assetIndex);

// As generateTexture, from the bytes of a description file in memory (path only names it in the
// messages of its text layers). False with the reader's fault in error and no image.
bool generateTextureFromData(const char* path, const unsigned char* data, size_t size, int32_t assetIndex,
                             std::string* error);

// Tests and tools: false draws into the current framebuffer instead of an offscreen one (which
// must then be at least as large as the texture). On by default.
void setTexGenOffscreen(bool enabled);

// Frees the pixels of pendingImages[assetIndex] (allocated by generateTexture).
void releasePendingImage(int32_t assetIndex);

// Calls one font display list per character of text (at most 255, codes 32..127; others are
// skipped so they never reach lists outside the font). Nothing for a null text.
void drawFontText(const char* text);
