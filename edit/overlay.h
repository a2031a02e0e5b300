// Edit mode's overlay: a few lines of text in the top left corner of the window, on a dark
// translucent panel, drawn last in the frame with the bitmap fonts the text layer uses (the same
// FreeType glyphs its display lists hold).
//
// The panel is composed in memory, glyph by glyph, and drawn with one glDrawPixels: one draw a
// frame rather than one glBitmap a character, which software rasterisers make slow. It saves
// every GL state it touches and puts it back (the attribute groups it changes, the pixel store,
// both matrices, the program in use, the active texture unit), so the show's next frame starts as
// it would without it. The text is plain characters in fixed arrays and the panel's pixels are
// made once: nothing is allocated per frame.
#pragma once
#include <cstdint>
#include <vector>

#include "base/gl.h"
#include "platform/bitmap_font.h"

namespace edit {

constexpr int kOverlayLines = 20;
constexpr int kOverlayColumns = 80;
// Lines that report a fault (a compile or load message) are drawn in orange.
constexpr float kWarningColour[3] = {1.0f, 0.55f, 0.2f};

struct OverlayText {
  char lines[kOverlayLines][kOverlayColumns + 1] = {};
  bool warning[kOverlayLines] = {};  // drawn in the warning colour
  int count = 0;
  // Appends a printf-formatted line, cut to kOverlayColumns; nothing when the lines are full.
  void add(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void clear() { count = 0; }
};

// A rectangle in window pixels, from the bottom left.
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
};

class Overlay {
 public:
  bool visible = true;

  // Draws text into the window of the given size. The font is made on the first call. Needs a
  // current GL context (glExt loaded when a program or another texture unit is active).
  void draw(const OverlayText& text, int windowWidth, int windowHeight);

  // The panel the last draw covered; nothing outside it is changed.
  PixelRect panel() const { return panel_; }

  static constexpr int kFontPixels = 13;
  static constexpr int kLineHeight = 16;
  static constexpr int kMargin = 6;

 private:
  void makeFont();
  void compose(const OverlayText& text, int windowHeight);

  platform::BitmapGlyph glyphs_[96];
  bool fontMade_ = false;
  int advance_ = 8;  // pixels a character moves the pen (the font is monospaced)
  PixelRect panel_;
  std::vector<unsigned char> pixels_;  // the panel, RGBA, bottom row first, made at its largest
};

}  // namespace edit
