/*
 * Uploads a zero-filled buffer of side * side * 4 bytes as an RGBA mipmap chain. Minification
 * stays GL_LINEAR, so the smaller levels are sampled only after a caller sets a mipmap filter.
 */
#include "project/blank_texture.h"

#include <cstddef>
#include <vector>

GLuint makeBlankTexture(int side) {
  std::vector<unsigned char> zeros(static_cast<size_t>(side) * side * 4, 0);
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, side, side, GL_RGBA, GL_UNSIGNED_BYTE, zeros.data());
  return name;
}
