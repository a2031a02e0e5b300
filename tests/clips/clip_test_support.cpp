/*
 * Sets up the shared tables and one-clip timeline that clip tests render from, and reads back what
 * GL produced. prepareTables fills displayMode, renderTargets and textureSlot, using fillTexture
 * for the pixels; setClip then replaces timeline clip 0. Results come back as texels through
 * textureImage, or as geometry through recordPolygons and then distinctVertices. The texture
 * helpers need a current GL context and leave their texture bound.
 */
#include "tests/clips/clip_test_support.h"

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "base/shared_state.h"
#include "project/timeline.h"

namespace cliptest {

void prepareTables() {
  displayMode.width = kWindowWidth;
  displayMode.height = kWindowHeight;
  glViewport(0, 0, kWindowWidth, kWindowHeight);
  // Size and viewport are set on every call, the textures once per context. glIsTexture notices a
  // new context, where the old names no longer exist.
  if (renderTargets[1] && glIsTexture(renderTargets[1])) return;
  const unsigned char grey[4] = {128, 128, 128, 255};
  for (int k = 1; k < kRenderTargetCount; ++k) {
    glGenTextures(1, &renderTargets[k]);
    const int size = k == 1 ? 256 : 512;
    fillTexture(renderTargets[k], size, size, grey, grey);
  }
  for (int k = 0; k < 4; ++k) {
    glGenTextures(1, &textureSlot[k]);
    fillTexture(textureSlot[k], 16, 16, grey, grey);
  }
}

void setClip(int type, std::initializer_list<float> params) {
  Clip& clip = timeline.clips[0];
  // Resets the whole clip, so no parameter of an earlier test survives.
  clip = Clip{};
  clip.type = type;
  clip.paramCount = static_cast<int>(params.size());
  int k = 0;
  for (float p : params) clip.params[k++].f = p;
  timeline.clipCount = 1;
}

void fillTexture(GLuint texture, int size, int split, const unsigned char lower[4],
                 const unsigned char upper[4]) {
  std::vector<unsigned char> pixels(static_cast<size_t>(size) * size * 4);
  for (int row = 0; row < size; ++row) {
    for (int col = 0; col < size; ++col) {
      // GL takes the first row in memory as the bottom of the texture, so lower lands at small t.
      std::memcpy(&pixels[(static_cast<size_t>(row) * size + col) * 4], row < split ? lower : upper, 4);
    }
  }
  glBindTexture(GL_TEXTURE_2D, texture);
  // The default filter needs mipmaps; with level 0 alone the texture would be incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
}

std::vector<unsigned char> textureImage(GLuint texture, int* width, int* height) {
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, height);
  std::vector<unsigned char> pixels(static_cast<size_t>(*width) * *height * 4);
  // Keeps rows unpadded, so they fill the buffer exactly.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

std::vector<FedPolygon> recordPolygons(const std::function<void()>& draw, size_t capacityFloats) {
  std::vector<GLfloat> buffer(capacityFloats);
  glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
  glRenderMode(GL_FEEDBACK);
  draw();
  // Leaving feedback mode returns the number of floats written, or a negative number on overflow;
  // the loop is then skipped and the result is empty.
  const GLint used = glRenderMode(GL_RENDER);
  EXPECT_GE(used, 0) << "feedback buffer overflow";
  std::vector<FedPolygon> polygons;
  constexpr int kVertexFloats = 11;  // x y z, r g b a, s t r q
  const auto vertexAt = [&buffer](size_t k) {
    const GLfloat* v = &buffer[k];
    return FedVertex{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]};
  };
  for (size_t k = 0; used > 0 && k < static_cast<size_t>(used);) {
    const int token = static_cast<int>(buffer[k++]);
    // A triangle takes 2 + 3 * 11 = 35 floats: token, count and three vertices.
    if (token == GL_POLYGON_TOKEN) {
      const int count = static_cast<int>(buffer[k++]);
      FedPolygon polygon;
      for (int v = 0; v < count; ++v, k += kVertexFloats) polygon.push_back(vertexAt(k));
      polygons.push_back(polygon);
    } else if (token == GL_PASS_THROUGH_TOKEN) {
      k += 1;
    } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
      k += 2 * kVertexFloats;
    } else {
      k += kVertexFloats;  // points, bitmaps and pixel rectangles carry one vertex
    }
  }
  return polygons;
}

std::vector<FedVertex> distinctVertices(const std::vector<FedPolygon>& polygons) {
  std::vector<FedVertex> all;
  for (const FedPolygon& p : polygons) all.insert(all.end(), p.begin(), p.end());
  const auto less = [](const FedVertex& a, const FedVertex& b) {
    // Byte order is not numeric order; it only brings equal vertices together for unique. A quad
    // sent as two triangles shrinks from six vertices to four.
    return std::memcmp(&a, &b, sizeof a) < 0;
  };
  std::sort(all.begin(), all.end(), less);
  all.erase(std::unique(all.begin(), all.end(),
                        [](const FedVertex& a, const FedVertex& b) { return std::memcmp(&a, &b, sizeof a) == 0; }),
            all.end());
  return all;
}

}  // namespace cliptest
