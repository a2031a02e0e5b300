#include "edit/overlay.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "gpu/gl_extensions.h"
#include "platform/bitmap_font.h"

namespace edit {

namespace {
constexpr int kFirstCode = 32;
constexpr int kCodeCount = 96;
}  // namespace

void OverlayText::add(const char* format, ...) {
  if (count >= kOverlayLines) return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(lines[count], sizeof lines[count], format, args);
  va_end(args);
  ++count;
}

void Overlay::makeFont() {
  fontMade_ = true;
  fontBase_ = glGenLists(kCodeCount);
  platform::BitmapFontRequest request;
  request.family = "Courier New";  // a face of the text layer's table; monospaced
  request.fallback = "monospace";
  request.pixelHeight = kFontPixels;
  std::string error;
  if (!platform::buildBitmapFont(request, fontBase_, nullptr, &error)) {
    std::fprintf(stderr, "edit: overlay font: %s\n", error.c_str());
    return;
  }
  // The advance is what ten characters move the raster position, measured with every colour
  // channel masked so nothing is drawn.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0.0, 1024.0, 0.0, 1024.0, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glRasterPos2i(0, 0);
  glListBase(fontBase_ - kFirstCode);
  glCallLists(10, GL_UNSIGNED_BYTE, "MMMMMMMMMM");
  GLfloat position[4] = {};
  glGetFloatv(GL_CURRENT_RASTER_POSITION, position);
  if (position[0] >= 10.0f) advance_ = static_cast<int>(position[0] / 10.0f + 0.5f);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
}

void Overlay::draw(const OverlayText& text, int windowWidth, int windowHeight) {
  if (!fontMade_) makeFont();
  int columns = 0;
  for (int i = 0; i < text.count; ++i) {
    const int n = static_cast<int>(std::strlen(text.lines[i]));
    if (n > columns) columns = n;
  }
  panel_.width = columns * advance_ + 2 * kMargin;
  panel_.height = text.count * kLineHeight + 2 * kMargin;
  if (panel_.width > windowWidth) panel_.width = windowWidth;
  if (panel_.height > windowHeight) panel_.height = windowHeight;
  panel_.x = 0;
  panel_.y = windowHeight - panel_.height;

  // Everything touched is saved here and restored below.
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  GLint activeTexture = GL_TEXTURE0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0.0, windowWidth, 0.0, windowHeight, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  if (program != 0) glExt.glUseProgram(0);
  if (activeTexture != GL_TEXTURE0) glExt.glActiveTexture(GL_TEXTURE0);

  glViewport(0, 0, windowWidth, windowHeight);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glDisable(GL_CULL_FACE);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_COLOR_LOGIC_OP);
  glDisable(GL_COLOR_MATERIAL);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);

  glColor4f(0.0f, 0.0f, 0.0f, 0.6f);
  glRectf(static_cast<float>(panel_.x), static_cast<float>(panel_.y), static_cast<float>(panel_.x + panel_.width),
          static_cast<float>(panel_.y + panel_.height));
  glDisable(GL_BLEND);
  glColor4f(1.0f, 1.0f, 0.85f, 1.0f);
  glListBase(fontBase_ - kFirstCode);
  for (int i = 0; i < text.count; ++i) {
    const int baseline = windowHeight - kMargin - (i + 1) * kLineHeight + 4;
    if (baseline < panel_.y) break;
    glRasterPos2i(panel_.x + kMargin, baseline);
    // Only codes the font holds, so no list outside it is called.
    GLubyte codes[kOverlayColumns];
    GLsizei n = 0;
    for (const char* c = text.lines[i]; *c && n < kOverlayColumns; ++c) {
      const auto code = static_cast<unsigned char>(*c);
      if (code >= kFirstCode && code < kFirstCode + kCodeCount) codes[n++] = code;
    }
    glCallLists(n, GL_UNSIGNED_BYTE, codes);
  }

  if (activeTexture != GL_TEXTURE0) glExt.glActiveTexture(static_cast<GLenum>(activeTexture));
  if (program != 0) glExt.glUseProgram(static_cast<GLuint>(program));
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopClientAttrib();
  glPopAttrib();
}

}  // namespace edit
