/*
 * Turns an OverlayText into one block of RGBA pixels and blends it over the window. draw() makes
 * the font on its first call, sizes panel_ from the longest line and the line count, has compose()
 * fill pixels_ to that size, and only then touches GL. compose() relies on panel_ being current,
 * and pixels_ on the character advance found by makeFont(), so this order matters. The buffer is
 * packed to the panel's present width, not to its largest one.
 */
#include "edit/overlay.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "gpu/gl_extensions.h"

namespace edit {

namespace {
constexpr int kFirstCode = 32;
constexpr int kCodeCount = 96;
}  // namespace

// vsnprintf cuts the text to the array and terminates it. The flag is reset because clear() only
// zeroes count, so a reused line could keep an old warning; a caller therefore sets warning after
// add, not before.
void OverlayText::add(const char* format, ...) {
  if (count >= kOverlayLines) return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(lines[count], sizeof lines[count], format, args);
  va_end(args);
  warning[count] = false;
  ++count;
}

// fontMade_ is set before the attempt, so a font that fails is reported once and not retried each
// frame.
void Overlay::makeFont() {
  fontMade_ = true;
  platform::BitmapFontRequest request;
  request.family = "Courier New";  // a face of the text layer's table; monospaced
  request.fallback = "monospace";
  request.pixelHeight = kFontPixels;
  std::string error;
  if (!platform::renderBitmapFont(request, glyphs_, nullptr, &error))
    std::fprintf(stderr, "edit: overlay font: %s\n", error.c_str());
  // The advance has to be settled before the buffer is sized from it. If the glyph gives none, the
  // default of 8 stays, and the buffer holds 80 * 8 + 12 = 652 by 20 * 16 + 12 = 332 pixels.
  if (glyphs_['M' - kFirstCode].advance > 0) advance_ = glyphs_['M' - kFirstCode].advance;
  pixels_.assign(static_cast<size_t>(kOverlayColumns * advance_ + 2 * kMargin) *
                     static_cast<size_t>(kOverlayLines * kLineHeight + 2 * kMargin) * 4,
                 0);
}

// The panel's pixels: dark and translucent, the text opaque.
void Overlay::compose(const OverlayText& text, int windowHeight) {
  const int w = panel_.width, h = panel_.height;
  static constexpr unsigned char kPanel[4] = {0, 0, 0, 153};
  static constexpr unsigned char kText[4] = {255, 255, 217, 255};
  static constexpr unsigned char kWarningText[4] = {static_cast<unsigned char>(kWarningColour[0] * 255.0f),
                                                    static_cast<unsigned char>(kWarningColour[1] * 255.0f),
                                                    static_cast<unsigned char>(kWarningColour[2] * 255.0f), 255};
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) std::memcpy(&pixels_[4 * i], kPanel, 4);
  for (int line = 0; line < text.count; ++line) {
    // Baselines count up from the panel's bottom row. In a window 600 high, two lines give a panel
    // 44 high at y 556, with baselines at 26 and 10. In a window too low for all lines the later
    // ones go negative, which ends the loop.
    const int baseline = windowHeight - kMargin - (line + 1) * kLineHeight + 4 - panel_.y;
    if (baseline < 0) break;
    int pen = kMargin;
    const unsigned char* ink = text.warning[line] ? kWarningText : kText;
    for (const char* c = text.lines[line]; *c; ++c) {
      const auto code = static_cast<unsigned char>(*c);
      // Characters without a glyph are skipped and do not move the pen, though draw() still counts
      // their bytes in the panel's width.
      if (code < kFirstCode || code >= kFirstCode + kCodeCount) continue;
      const platform::BitmapGlyph& g = glyphs_[code - kFirstCode];
      const int left = pen - g.xorig, bottom = baseline - g.yorig;
      for (int r = 0; r < g.rows; ++r) {
        const int y = bottom + r;
        if (y < 0 || y >= h) continue;
        for (int col = 0; col < g.width; ++col) {
          const int x = left + col;
          if (x < 0 || x >= w) continue;
          // Glyph rows run bottom to top like the panel's, and the highest bit is the leftmost
          // pixel: column 9 is mask 0x40 of the row's second byte.
          if (g.bits[static_cast<size_t>(r) * g.stride + col / 8] & (0x80 >> (col % 8)))
            std::memcpy(&pixels_[(static_cast<size_t>(y) * w + x) * 4], ink, 4);
        }
      }
      pen += g.advance;
    }
  }
}

void Overlay::draw(const OverlayText& text, int windowWidth, int windowHeight) {
  if (!fontMade_) makeFont();
  int columns = 0;
  for (int i = 0; i < text.count; ++i) {
    const int n = static_cast<int>(std::strlen(text.lines[i]));
    if (n > columns) columns = n;
  }
  panel_.width = std::min(columns * advance_ + 2 * kMargin, windowWidth);
  panel_.height = std::min(text.count * kLineHeight + 2 * kMargin, windowHeight);
  panel_.x = 0;
  panel_.y = windowHeight - panel_.height;
  // Covers a window with no area, such as a minimised one, before any GL call is made.
  if (panel_.width <= 0 || panel_.height <= 0) return;
  compose(text, windowHeight);

  // Everything touched is saved here and restored below.
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  GLint activeTexture = GL_TEXTURE0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
  // The groups of state set below: enables, blending and colour mask, the current raster
  // position, viewport, pixel zoom and transfer, matrix mode; and the pixel store.
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_VIEWPORT_BIT | GL_PIXEL_MODE_BIT |
               GL_TRANSFORM_BIT);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0.0, windowWidth, 0.0, windowHeight, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  // Pixels from glDrawPixels would pass through a bound program, so the fixed pipeline is
  // selected. The tests keep glExt unused when nothing needs switching.
  if (program != 0) glExt.glUseProgram(0);
  if (activeTexture != GL_TEXTURE0) glExt.glActiveTexture(GL_TEXTURE0);

  glViewport(0, 0, windowWidth, windowHeight);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_COLOR_LOGIC_OP);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glPixelZoom(1.0f, 1.0f);
  // Scale and bias apply to glDrawPixels too, so values left by the show would tint the panel or
  // change its opacity.
  glPixelTransferf(GL_RED_SCALE, 1.0f);
  glPixelTransferf(GL_GREEN_SCALE, 1.0f);
  glPixelTransferf(GL_BLUE_SCALE, 1.0f);
  glPixelTransferf(GL_ALPHA_SCALE, 1.0f);
  glPixelTransferf(GL_RED_BIAS, 0.0f);
  glPixelTransferf(GL_GREEN_BIAS, 0.0f);
  glPixelTransferf(GL_BLUE_BIAS, 0.0f);
  glPixelTransferf(GL_ALPHA_BIAS, 0.0f);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
  // The position passes through the matrices and viewport set above. If it were clipped,
  // glDrawPixels would draw nothing; limiting the panel to the window keeps y at 0 or more.
  glRasterPos2i(panel_.x, panel_.y);
  glDrawPixels(panel_.width, panel_.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());

  if (activeTexture != GL_TEXTURE0) glExt.glActiveTexture(static_cast<GLenum>(activeTexture));
  if (program != 0) glExt.glUseProgram(static_cast<GLuint>(program));
  // glPushAttrib does not save matrix contents, so both stacks are popped by hand. The attributes
  // are popped afterwards, which brings back the matrix mode changed here.
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopClientAttrib();
  glPopAttrib();
}

}  // namespace edit
