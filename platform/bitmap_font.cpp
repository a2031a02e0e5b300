// Bitmap font lists through fontconfig and FreeType.
#include "platform/bitmap_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H  // FT_GlyphSlot_Embolden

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

// index selects a face within a file that holds several; embolden asks for synthetic bold.
struct FontFile {
  std::string path;
  int index = 0;
  bool embolden = false;
};

// The file fontconfig picks for the family at bold weight and the pixel size.
bool matchFont(const char* faceName, int pixelHeight, FontFile& out) {
  if (!FcInit()) return false;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(faceName));
  FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_BOLD);
  FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixelHeight);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // fontconfig requires both substitution steps before FcFontMatch. The match is the nearest font,
  // so the file may belong to another family than the one asked for.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;
  FcChar8* file = nullptr;
  bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
  if (found) {
    // The string belongs to the match pattern, so it is copied before that pattern is destroyed. A
    // missing index or embolden entry leaves the default.
    out.path = reinterpret_cast<const char*>(file);
    FcPatternGetInteger(match, FC_INDEX, 0, &out.index);
    FcBool embolden = FcFalse;
    FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden);
    out.embolden = embolden == FcTrue;
  }
  FcPatternDestroy(match);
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

// One list: the glyph's rows bottom first, packed one bit a pixel, most significant bit first.
void compileGlyph(FT_Face face, FT_UInt glyph, bool embolden, GLuint list) {
  std::vector<GLubyte> bits;
  GLsizei width = 0, rows = 0;
  GLfloat xorig = 0, yorig = 0, advance = 0;
  // If loading fails, the list is still compiled, with an empty image and no advance, so calling
  // it draws nothing. A failed rendering keeps the advance.
  if (FT_Load_Glyph(face, glyph, FT_LOAD_TARGET_MONO) == 0) {
    FT_GlyphSlot slot = face->glyph;
    if (embolden) FT_GlyphSlot_Embolden(slot);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) == 0 &&
        slot->bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
      const FT_Bitmap& bm = slot->bitmap;
      width = static_cast<GLsizei>(bm.width);
      rows = static_cast<GLsizei>(bm.rows);
      // Ten pixels need 2 bytes. FreeType's rows may be padded to a longer pitch, so they are
      // copied one at a time; rows - 1 - r puts the top row last, as glBitmap expects.
      const int stride = (width + 7) / 8;
      const int pitch = bm.pitch < 0 ? -bm.pitch : bm.pitch;
      bits.assign(static_cast<size_t>(stride) * rows, 0);
      for (int r = 0; r < rows; ++r) {
        const unsigned char* src = bm.buffer + static_cast<size_t>(r) * pitch;
        std::copy(src, src + stride, bits.begin() + static_cast<size_t>(rows - 1 - r) * stride);
      }
      xorig = static_cast<GLfloat>(-slot->bitmap_left);
      // The number of rows below the baseline: 12 rows with the top 9 above it give 3.
      yorig = static_cast<GLfloat>(rows - slot->bitmap_top);
    }
    // The advance is in 64ths of a pixel; adding 32 rounds it, so 672 (10.5 pixels) becomes 11.
    advance = static_cast<GLfloat>((slot->advance.x + 32) >> 6);
  }
  glNewList(list, GL_COMPILE);
  glBitmap(width, rows, xorig, yorig, advance, 0.0f, bits.empty() ? nullptr : bits.data());
  glEndList();
}

}  // namespace

bool buildBitmapFont(const char* faceName, int pixelHeight, bool symbolCharset, GLuint listBase,
                     std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = std::string("font \"") + faceName + "\": " + why;
    return false;
  };
  if (pixelHeight < 1) return fail("pixel height below 1");
  FT_Library lib = library();
  if (!lib) return fail("FreeType cannot start");
  FontFile file;
  if (!matchFont(faceName, pixelHeight, file)) return fail("fontconfig finds no font file");
  FT_Face face = nullptr;
  if (FT_New_Face(lib, file.path.c_str(), file.index, &face) != 0)
    return fail(file.path + " cannot be opened");
  // A width of 0 tells FreeType to use the height for both.
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelHeight)) != 0) {
    FT_Done_Face(face);
    return fail(file.path + " cannot be sized to " + std::to_string(pixelHeight) + " pixels");
  }
  // glBitmap copies the image with the unpack state at compile time: tightly packed rows.
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
  glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
  for (int i = 0; i < kCodeCount; ++i) {
    const FT_UInt glyph = glyphIndex(face, kFirstCode + i, symbolCharset);
    // Code 65 lands in list listBase + 33.
    compileGlyph(face, glyph, file.embolden, listBase + i);
  }
  glPopClientAttrib();
  FT_Done_Face(face);
  return true;
}

}  // namespace platform
