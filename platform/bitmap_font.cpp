// Bitmap font lists through fontconfig and FreeType.
#include "platform/bitmap_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H  // FT_GlyphSlot_Embolden

#include <strings.h>  // strcasecmp

#include <algorithm>
#include <string>
#include <vector>

namespace platform {
namespace {

// Makes one display list for each character code from 32 to 127, holding the glyph as a one-bit
// image. buildBitmapFont asks fontconfig for a file, opens and sizes it with FreeType, then looks
// up, renders and records each glyph. Failures up to that point return false before any GL call is
// made. The caller supplies the list numbers, 96 in a row from listBase, and needs a current GL
// context.
constexpr int kFirstCode = 32;
constexpr int kCodeCount = 96;

// Starts FreeType on the first call and keeps the handle for later fonts. A failed start is
// remembered and not tried again.
FT_Library library() {
  static FT_Library lib = nullptr;
  static bool tried = false;
  if (!tried) {
    tried = true;
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
  }
  return lib;
}

struct FontFile {
  std::string path;
  int index = 0;
  bool embolden = false;
  std::string family, style;
  bool namedFamily = false;
};

// The characters a text face must draw: the text's printable codes other than the blank, or the
// Latin letters and digits when it has none.
std::vector<FcChar32> requiredCodes(const char* text) {
  std::vector<FcChar32> codes;
  bool seen[128] = {};
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text ? text : ""); *c; ++c) {
    if (*c <= 32 || *c > 126 || seen[*c]) continue;
    seen[*c] = true;
    codes.push_back(*c);
  }
  if (codes.empty()) {
    for (FcChar32 c = 'A'; c <= 'Z'; ++c) codes.push_back(c);
    for (FcChar32 c = 'a'; c <= 'z'; ++c) codes.push_back(c);
    for (FcChar32 c = '0'; c <= '9'; ++c) codes.push_back(c);
  }
  return codes;
}

// Whether the file's Unicode character map has a glyph for every code. A symbol font keeps its
// glyphs under its own encoding, so it fails here even when fontconfig lists it for the codes.
bool fileDrawsCodes(const std::string& path, int index, const std::vector<FcChar32>& codes) {
  FT_Library lib = library();
  FT_Face face = nullptr;
  if (!lib || FT_New_Face(lib, path.c_str(), index, &face) != 0) return false;
  bool all = FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0;
  for (size_t i = 0; all && i < codes.size(); ++i) all = FT_Get_Char_Index(face, codes[i]) != 0;
  FT_Done_Face(face);
  return all;
}

// Fills out from a font pattern that fontconfig has prepared for rendering.
bool takeFont(FcPattern* font, const char* asked, FontFile& out) {
  FcChar8* file = nullptr;
  if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) return false;
  out.path = reinterpret_cast<const char*>(file);
  out.index = 0;
  FcPatternGetInteger(font, FC_INDEX, 0, &out.index);
  FcBool embolden = FcFalse;
  FcPatternGetBool(font, FC_EMBOLDEN, 0, &embolden);
  out.embolden = embolden == FcTrue;
  FcChar8* text = nullptr;
  out.family = FcPatternGetString(font, FC_FAMILY, 0, &text) == FcResultMatch ? reinterpret_cast<const char*>(text) : "";
  out.style = FcPatternGetString(font, FC_STYLE, 0, &text) == FcResultMatch ? reinterpret_cast<const char*>(text) : "";
  out.namedFamily = false;
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &text) == FcResultMatch; ++i)
    if (strcasecmp(reinterpret_cast<const char*>(text), asked) == 0) out.namedFamily = true;
  return true;
}

const char* noFontReason(const BitmapFontRequest& request) {
  return request.fallback ? "fontconfig finds no installed font that draws the text's characters"
                          : "fontconfig finds no font file";
}

// The file for the request at bold weight and its pixel size. A text face walks fontconfig's
// sorted candidates (family, fallback, then the rest) for the first that draws the codes.
bool matchFont(const BitmapFontRequest& request, FontFile& out) {
  if (!FcInit()) return false;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(request.family));
  if (request.fallback) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(request.fallback));
  FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_BOLD);
  FcPatternAddDouble(pattern, FC_PIXEL_SIZE, request.pixelHeight);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  const std::vector<FcChar32> codes = requiredCodes(request.text);
  if (request.fallback) {
    FcCharSet* charset = FcCharSetCreate();
    for (FcChar32 c : codes) FcCharSetAddChar(charset, c);
    FcPatternAddCharSet(pattern, FC_CHARSET, charset);
    FcCharSetDestroy(charset);
  }
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  bool found = false;
  if (!request.fallback) {
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
      found = takeFont(match, request.family, out);
      FcPatternDestroy(match);
    }
  } else if (FcFontSet* sorted = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result)) {
    for (int i = 0; i < sorted->nfont && !found; ++i) {
      FcPattern* font = FcFontRenderPrepare(nullptr, pattern, sorted->fonts[i]);
      if (!font) continue;
      found = takeFont(font, request.family, out) && fileDrawsCodes(out.path, out.index, codes);
      FcPatternDestroy(font);
    }
    FcFontSetDestroy(sorted);
  }
  FcPatternDestroy(pattern);
  return found;
}

// Symbol fonts keep their glyphs under U+F020..F07F; others answer the plain code.
FT_UInt glyphIndex(FT_Face face, int code, bool symbol) {
  if (symbol && FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL) == 0) {
    // Code 65 is looked up as 0xF041. Glyph 0 means missing, and the search then falls through to
    // the plain code.
    if (FT_UInt g = FT_Get_Char_Index(face, 0xF000 + code)) return g;
  }
  // The symbol attempt may have left another character map selected, so Unicode is chosen again if
  // needed.
  if (face->charmap == nullptr || face->charmap->encoding != FT_ENCODING_UNICODE)
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  return FT_Get_Char_Index(face, code);
}

// The glyph's 1-bit image, rows bottom first, one bit a pixel, most significant bit first, with
// the origin and advance a glBitmap takes.
void renderGlyph(FT_Face face, FT_UInt glyph, bool embolden, BitmapGlyph& out) {
  out = BitmapGlyph{};
  if (FT_Load_Glyph(face, glyph, FT_LOAD_TARGET_MONO) != 0) return;
  FT_GlyphSlot slot = face->glyph;
  if (embolden) FT_GlyphSlot_Embolden(slot);
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) == 0 && slot->bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
    const FT_Bitmap& bm = slot->bitmap;
    out.width = static_cast<int>(bm.width);
    out.rows = static_cast<int>(bm.rows);
    out.stride = (out.width + 7) / 8;
    const int pitch = bm.pitch < 0 ? -bm.pitch : bm.pitch;
    out.bits.assign(static_cast<size_t>(out.stride) * out.rows, 0);
    for (int r = 0; r < out.rows; ++r) {
      const unsigned char* src = bm.buffer + static_cast<size_t>(r) * pitch;
      std::copy(src, src + out.stride, out.bits.begin() + static_cast<size_t>(out.rows - 1 - r) * out.stride);
    }
    out.xorig = -slot->bitmap_left;
    out.yorig = out.rows - slot->bitmap_top;
  }
  out.advance = static_cast<int>((slot->advance.x + 32) >> 6);
}

// One list: one glBitmap of the glyph.
void compileGlyph(FT_Face face, FT_UInt glyph, bool embolden, GLuint list) {
  BitmapGlyph g;
  renderGlyph(face, glyph, embolden, g);
  glNewList(list, GL_COMPILE);
  glBitmap(g.width, g.rows, static_cast<GLfloat>(g.xorig), static_cast<GLfloat>(g.yorig),
           static_cast<GLfloat>(g.advance), 0.0f, g.bits.empty() ? nullptr : g.bits.data());
  glEndList();
}

}  // namespace

bool resolveBitmapFont(const BitmapFontRequest& request, BitmapFontChoice* choice, std::string* error) {
  FontFile file;
  if (!request.family || !matchFont(request, file)) {
    if (error) *error = std::string("font \"") + (request.family ? request.family : "") + "\": " + noFontReason(request);
    return false;
  }
  if (choice) *choice = BitmapFontChoice{file.family, file.style, file.path, file.namedFamily};
  return true;
}

namespace {
// Opens the face the request resolves to, sized. False with the reason in error.
bool openFace(const BitmapFontRequest& request, BitmapFontChoice* choice, FT_Face* face, bool* embolden,
              std::string* error) {
  const char* faceName = request.family ? request.family : "";
  auto fail = [&](const std::string& why) {
    if (error) *error = std::string("font \"") + faceName + "\": " + why;
    return false;
  };
  const int pixelHeight = request.pixelHeight;
  if (pixelHeight < 1) return fail("pixel height below 1");
  FT_Library lib = library();
  if (!lib) return fail("FreeType cannot start");
  FontFile file;
  if (!request.family || !matchFont(request, file))
    return fail(noFontReason(request));
  if (choice) *choice = BitmapFontChoice{file.family, file.style, file.path, file.namedFamily};
  if (FT_New_Face(lib, file.path.c_str(), file.index, face) != 0)
    return fail(file.path + " cannot be opened");
  if (FT_Set_Pixel_Sizes(*face, 0, static_cast<FT_UInt>(pixelHeight)) != 0) {
    FT_Done_Face(*face);
    return fail(file.path + " cannot be sized to " + std::to_string(pixelHeight) + " pixels");
  }
  *embolden = file.embolden;
  return true;
}
}  // namespace

bool buildBitmapFont(const BitmapFontRequest& request, GLuint listBase, BitmapFontChoice* choice,
                     std::string* error) {
  FT_Face face = nullptr;
  bool embolden = false;
  if (!openFace(request, choice, &face, &embolden, error)) return false;
  // glBitmap copies the image with the unpack state at compile time: tightly packed rows.
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
  glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
  for (int i = 0; i < kCodeCount; ++i) {
    const FT_UInt glyph = glyphIndex(face, kFirstCode + i, request.symbolCharset);
    compileGlyph(face, glyph, embolden, listBase + i);
  }
  glPopClientAttrib();
  FT_Done_Face(face);
  return true;
}

bool renderBitmapFont(const BitmapFontRequest& request, BitmapGlyph glyphs[96], BitmapFontChoice* choice,
                      std::string* error) {
  FT_Face face = nullptr;
  bool embolden = false;
  if (!openFace(request, choice, &face, &embolden, error)) return false;
  for (int i = 0; i < kCodeCount; ++i)
    renderGlyph(face, glyphIndex(face, kFirstCode + i, request.symbolCharset), embolden, glyphs[i]);
  FT_Done_Face(face);
  return true;
}

}  // namespace platform
