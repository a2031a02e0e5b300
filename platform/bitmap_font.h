// Bitmap fonts for the text operation of the texture generator: a face name, bold, a pixel height
// -> 96 display lists, one glBitmap per character code 32..127, each holding the glyph's 1-bit
// image with its origin and advance.
//
// fontconfig resolves the face name to an installed font (Arial finds its metric twin Liberation
// Sans, an unknown name a face of its fallback family); FreeType renders the glyphs. A regular
// face chosen for want of a bold one is emboldened.
//
// A text face (one with a fallback family) must draw the characters of its text: fontconfig is
// asked for the family, then the fallback, with those characters as the required charset, and
// each candidate in fontconfig's order is accepted only when its Unicode character map has a
// glyph for every one of them. So a name that the system aliases to a dingbat or symbol font
// still draws letters. A face without a fallback (the symbol faces) takes what fontconfig gives.
#pragma once
#include <string>
#include <vector>
#include "base/gl.h"

namespace platform {

struct BitmapFontRequest {
  const char* family = nullptr;    // the face name asked for, e.g. "Impact"
  const char* fallback = nullptr;  // "sans-serif", "serif" or "monospace"; null: may be a symbol font
  const char* text = nullptr;      // the characters the lists will draw (codes 32..126 count);
                                   // null or none of those: the Latin letters and digits
  int pixelHeight = 0;             // em height in pixels, at least 1
  bool symbolCharset = false;      // map the codes into a symbol font's private-use range
};

// The installed font a request resolved to.
struct BitmapFontChoice {
  std::string family;   // fontconfig's family name of the file, e.g. "Liberation Sans"
  std::string style;    // e.g. "Bold"
  std::string file;
  bool namedFamily = false;  // the family is the one asked for (letter case aside)
};

// Resolves the request to a font file without drawing anything. False with a reason when no
// installed font qualifies. Needs no GL context.
bool resolveBitmapFont(const BitmapFontRequest& request, BitmapFontChoice* choice, std::string* error);

// Compiles lists listBase + 0 .. listBase + 95 for the codes 32..127 of the resolved face at
// weight 700 and the request's pixel height. choice (may be null) receives the font used. False
// with a reason when no font file can be found, opened or sized; the lists are then left empty.
// Needs a current GL context.
bool buildBitmapFont(const BitmapFontRequest& request, GLuint listBase, BitmapFontChoice* choice,
                     std::string* error);

// One glyph as a list holds it: its 1-bit image (rows bottom first, stride bytes a row, most
// significant bit first), the origin (pixels from the image's left and bottom edges to the
// raster position) and the advance.
struct BitmapGlyph {
  int width = 0, rows = 0, stride = 0;
  int xorig = 0, yorig = 0, advance = 0;
  std::vector<unsigned char> bits;
};

// The same glyphs as buildBitmapFont, for drawing without display lists (glyphs[i] is code
// 32 + i). False with a reason as buildBitmapFont. Needs no GL context.
bool renderBitmapFont(const BitmapFontRequest& request, BitmapGlyph glyphs[96], BitmapFontChoice* choice,
                      std::string* error);

}  // namespace platform
