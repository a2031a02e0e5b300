#include <gtest/gtest.h>

#include <cmath>
#include <vector>
#include "gpu/gl_extensions.h"
#include "gpu/programs.h"
#include "tests/support/gl_test_context.h"

namespace {

constexpr int kWidth = 256, kHeight = 144;

class MaterialPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    KELVO_REQUIRE_GL(kWidth, kHeight);
    static bool built = false;
    if (!built) {
      ASSERT_EQ(loadGlExtensions(), 1);
      buildMaterialPrograms();
      built = true;
    }
    glViewport(0, 0, kWidth, kHeight);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  void TearDown() override {
    if (glExt.glUseProgram) glExt.glUseProgram(0);
    if (!textures_.empty()) glDeleteTextures(static_cast<GLsizei>(textures_.size()), textures_.data());
  }

  // An RGBA texture of w x h bytes with nearest filtering, bound to the texture unit.
  GLuint texture(int w, int h, const std::vector<unsigned char>& rgba, int unit = 0) {
    glExt.glActiveTexture(GL_TEXTURE0 + unit);
    GLuint name = 0;
    glGenTextures(1, &name);
    textures_.push_back(name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glExt.glActiveTexture(GL_TEXTURE0);
    return name;
  }

  // Selects material program i; its samplers read texture units 0, 1, 2 in declaration order
  // when separateUnits, else all unit 0.
  GLuint use(int i, bool separateUnits = false) {
    const GLuint program = materialPrograms[i].programHandle;
    glExt.glUseProgram(program);
    const UniformTable& table = materialPrograms[i].uniforms;
    int unit = 0;
    for (int k = 0; k < table.count; ++k) {
      if (table.types[k][0] != 's') continue;
      glExt.glUniform1i(glExt.glGetUniformLocation(program, table.names[k]), separateUnits ? unit++ : 0);
    }
    return program;
  }
  void setFloat(GLuint program, const char* name, float v) {
    glExt.glUniform1f(glExt.glGetUniformLocation(program, name), v);
  }

  // The whole viewport, texture coordinates 0..1, in the current colour.
  static void drawQuad(float r, float g, float b, float a) {
    glColor4f(r, g, b, a);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0); glVertex2f(-1, -1);
    glTexCoord2f(1, 0); glVertex2f(1, -1);
    glTexCoord2f(1, 1); glVertex2f(1, 1);
    glTexCoord2f(0, 1); glVertex2f(-1, 1);
    glEnd();
  }

  static std::vector<int> pixel(int x, int y) {
    std::vector<unsigned char> p = testgl::readPixels(x, y, 1, 1);
    return {p[0], p[1], p[2], p[3]};
  }

  std::vector<GLuint> textures_;
};

void expectNear(const std::vector<int>& got, const std::vector<int>& want, const char* what) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t c = 0; c < want.size(); ++c) EXPECT_NEAR(got[c], want[c], 1) << what << " channel " << c;
}

}  // namespace

TEST_F(MaterialPrograms, EveryProgramCompilesAndLinks) {
  for (int i = 0; i < kMaterialProgramCount; ++i) {
    const ShaderProgram& p = materialPrograms[i];
    GLint vertexOk = 0, fragmentOk = 0, linked = 0;
    glExt.glGetShaderiv(p.vertexShader, GL_COMPILE_STATUS, &vertexOk);
    glExt.glGetShaderiv(p.fragmentShader, GL_COMPILE_STATUS, &fragmentOk);
    glExt.glGetProgramiv(p.programHandle, GL_LINK_STATUS, &linked);
    EXPECT_TRUE(vertexOk && fragmentOk && linked) << "program " << i;
    EXPECT_GT(p.uniforms.count, 0) << "program " << i;
  }
}

// Red 0.25 (byte 64) lies under the threshold 0.5: white, alpha (1 - r / 0.5) * 3 times the
// colour's alpha, clamped when stored; red 0.75 (byte 191) is cut out and the clear colour stays.
TEST_F(MaterialPrograms, ThresholdMask) {
  texture(2, 1, {64, 0, 0, 255, 191, 0, 0, 255});
  const GLuint program = use(9);
  setFloat(program, "value", 0.5f);
  const double alpha = (1.0 - (64.0 / 255.0) / 0.5) * 3.0;  // 1.494
  struct Case {
    float colourAlpha;
    int storedAlpha;
  };
  const Case cases[] = {{0.25f, static_cast<int>(std::lround(alpha * 0.25 * 255.0))}, {1.0f, 255}};
  for (const Case& c : cases) {
    glClear(GL_COLOR_BUFFER_BIT);
    drawQuad(1, 1, 1, c.colourAlpha);
    expectNear(pixel(kWidth / 4, kHeight / 2), {255, 255, 255, c.storedAlpha}, "under the threshold");
    expectNear(pixel(3 * kWidth / 4, kHeight / 2), {0, 0, 255, 255}, "over the threshold");
  }
}

TEST_F(MaterialPrograms, InversionOfWhiteIsTransparentBlack) {
  texture(1, 1, {255, 255, 255, 255});
  use(14);
  drawQuad(1, 1, 1, 1);
  expectNear(pixel(kWidth / 2, kHeight / 2), {0, 0, 0, 0}, "inverted white");
}

// Mode 2 with v1 1: every 2 x 2 block of this 256 x 144 view is one cell of a 128 x 72 grid and
// shows the texel at the cell's corner (q.x / 128, q.y / 72), whatever the jitter.
TEST_F(MaterialPrograms, PixelateModeTwoShowsCellGrid) {
  std::vector<unsigned char> ramp(256 * 256 * 4);
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      unsigned char* t = &ramp[(y * 256 + x) * 4];
      t[0] = static_cast<unsigned char>(x);
      t[1] = static_cast<unsigned char>(y);
      t[2] = 0;
      t[3] = 255;
    }
  }
  texture(256, 256, ramp);
  const GLuint program = use(13);
  glExt.glUniform1i(glExt.glGetUniformLocation(program, "mode"), 2);
  setFloat(program, "v1", 1.0f);
  setFloat(program, "d", 1.0f);
  drawQuad(1, 1, 1, 1);
  const std::vector<unsigned char> image = testgl::readPixels(0, 0, kWidth, kHeight);
  int faults = 0;
  for (int y = 0; y < kHeight && faults < 5; ++y) {
    for (int x = 0; x < kWidth && faults < 5; ++x) {
      const unsigned char* p = &image[(y * kWidth + x) * 4];
      const unsigned char* corner = &image[((y & ~1) * kWidth + (x & ~1)) * 4];
      const int qx = x / 2, qy = y / 2;
      const int wantGreen = qy * 256 / 72;  // texel row of q.y / 72, exact up to rounding
      const bool ok = p[0] == corner[0] && p[1] == corner[1] && p[0] == 2 * qx && std::abs(p[1] - wantGreen) <= 1;
      if (!ok) {
        ++faults;
        ADD_FAILURE() << "pixel " << x << "," << y << " = " << int(p[0]) << "," << int(p[1]) << " want "
                      << 2 * qx << "," << wantGreen;
      }
    }
  }
}

// The cut-out keeps a fragment unless its alpha-map red is below v1: with v1 0 nothing is cut
// (the alpha written is the map's 0), with v1 0.5 everything is.
TEST_F(MaterialPrograms, BumpCutOut) {
  texture(1, 1, {0, 0, 0, 0});
  struct Case {
    float v1;
    std::vector<int> want;
  };
  const Case cases[] = {{0.0f, {0, 0, 0, 0}}, {0.5f, {0, 0, 255, 255}}};
  for (const Case& c : cases) {
    const GLuint program = use(0);
    setFloat(program, "v1", c.v1);
    setFloat(program, "dist", 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    drawQuad(1, 1, 1, 1);
    for (int x : {1, kWidth / 2, kWidth - 2}) expectNear(pixel(x, kHeight / 2), c.want, "bump program 0");
  }
}

// With no tangent supplied the frame is built around a tangent perpendicular to the frame's
// normal, so the lighting is finite. Default light 0 (directional along +z, diffuse 1) and
// material (diffuse 0.8, no specular), white base, flat bump map (128, 128, 255), alpha map 1.
// Centre pixel: L = (-x, -y, 1) at x = 0.5 / 128, y = 0.5 / 72; att = 1 - 0.1 |L|;
// colour = 0.8 * dot(normalize(L in tangent space), bump) * att.
//   program 0, normal direction (1,1,1), tangent (-1,0,1) / sqrt 2: 105.65 -> 106
//   program 1, vertex normal (0,0,1), tangent (-1,0,0): 183.60 -> 184
TEST_F(MaterialPrograms, BumpLightingWithDerivedTangent) {
  texture(1, 1, {255, 255, 255, 255}, 0);
  texture(1, 1, {128, 128, 255, 255}, 1);
  texture(1, 1, {255, 0, 0, 255}, 2);
  struct Case {
    int program;
    int grey;
  };
  const Case cases[] = {{0, 106}, {1, 184}};
  for (const Case& c : cases) {
    const GLuint program = use(c.program, true);
    setFloat(program, "v1", 0.0f);
    setFloat(program, "dist", 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glNormal3f(0, 0, 1);
    drawQuad(1, 1, 1, 1);
    expectNear(pixel(kWidth / 2, kHeight / 2), {c.grey, c.grey, c.grey, 255}, c.program ? "program 1" : "program 0");
  }
}
