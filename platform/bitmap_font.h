// Bitmap fonts for the text operation of the texture generator: a face name, bold, a pixel height
// -> 96 display lists, one glBitmap per character code 32..127, each holding the glyph's 1-bit
// image with its origin and advance.
//
// fontconfig resolves the face name to the nearest installed font (Arial finds its metric twin
// Liberation Sans, unknown names a default face); FreeType renders the glyphs. A regular face
// chosen for want of a bold one is emboldened.
#pragma once
#include <string>
#include "base/gl.h"

namespace platform {

// Compiles lists listBase + 0 .. listBase + 95 for the codes 32..127 of faceName at weight 700 and
// an em height of pixelHeight pixels. symbolCharset maps the codes into a symbol font's own
// encoding (its private-use range) when the face has one. False with a reason when no font file
// can be found, opened or sized; the lists are then left empty. Needs a current GL context.
bool buildBitmapFont(const char* faceName, int pixelHeight, bool symbolCharset, GLuint listBase,
                     std::string* error);

}  // namespace platform
