// The blank-texture maker: render targets and the generator's work textures start from it.
#pragma once
#include "base/gl.h"

// A new side x side RGBA texture of zeros with GL_REPEAT wrapping, GL_LINEAR filters and a full
// mipmap chain; left bound. Needs a current GL context.
GLuint makeBlankTexture(int side);
