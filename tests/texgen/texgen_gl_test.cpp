// The generator and the texture operations on an offscreen Mesa context. The window is only
// 64 x 64: every 512-pixel result below also shows that nothing depends on the window's size.
//
// Expected values come from the geometry: the quad at depth 2.75 under the 40-degree projection
// gives pixel centre j of n the texture coordinate ((2 (j + 0.5) / n - 1) * 2.75 tan 20deg + 1) / 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/shared_state.h"
#include "gpu/gl_extensions.h"
#include "gpu/programs.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/scratch.h"
#include "tests/texgen/tex_file_builder.h"
#include "texgen/texgen.h"

namespace {

struct Image {
  int size = 0;
  std::vector<unsigned char> rgba;  // bottom row first
  int at(int x, int y, int channel) const { return rgba[(size_t(y) * size + x) * 4 + channel]; }
};

double texCoordOf(int pixel, int size) {
  const double halfView = 2.75 * std::tan(20.0 * 3.14159265358979 / 180.0);
  return ((2.0 * (pixel + 0.5) / size - 1.0) * halfView + 1.0) / 2.0;
}

// GL_LINEAR sampling with GL_REPEAT of an 8-bit image at (s, t).
double sampleLinear(const Image& image, double s, double t, int channel) {
  const int n = image.size;
  const double u = s * n - 0.5, v = t * n - 0.5;
  const int i = int(std::floor(u)), j = int(std::floor(v));
  const double fu = u - i, fv = v - j;
  auto texel = [&](int x, int y) { return double(image.at(((x % n) + n) % n, ((y % n) + n) % n, channel)); };
  return (texel(i, j) * (1 - fu) + texel(i + 1, j) * fu) * (1 - fv) +
         (texel(i, j + 1) * (1 - fu) + texel(i + 1, j + 1) * fu) * fv;
}

class TexGenGl : public testing::Test {
 protected:
  void SetUp() override { prepare(64); }

  // A context with a window of side x side pixels; a new size makes a new context, which needs
  // the programs and work textures again.
  void prepare(int side) {
    KELVO_REQUIRE_GL(side, side);
    static int preparedSide = 0;
    if (preparedSide != side) {
      ASSERT_EQ(loadGlExtensions(), 1);
      buildTexOpPrograms();
      glGenTextures(kWorkTextureCount, workTextures);
      for (GLuint work : workTextures) {
        glBindTexture(GL_TEXTURE_2D, work);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      }
      const std::string texts[] = {"H", "Hg"};
      setTexGenTexts(texts, 2);
      preparedSide = side;
    }
    // Whatever the caller's clear colour, the generator starts from white.
    glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
  }

  void TearDown() override { setTexGenOffscreen(true); }

  Image generate(const texfile::Builder& file, const char* name = "texgen_case.ebx") {
    const std::string path = testfs::scratchPath(name);
    file.write(path);
    clearTexLayers();
    generateTexture(path.c_str(), 5);
    Image image;
    const PendingImage& pending = pendingImages[5];
    if (!pending.pixels) return image;
    image.size = pending.size;
    image.rgba.assign(pending.pixels, pending.pixels + size_t(pending.size) * pending.size * 4);
    releasePendingImage(5);
    return image;
  }
};

// Largest channel difference between image and expected(x, y, channel) over every pixel.
template <typename F>
int maxDeviation(const Image& image, F expected) {
  int worst = 0;
  for (int y = 0; y < image.size; ++y)
    for (int x = 0; x < image.size; ++x)
      for (int c = 0; c < 4; ++c)
        worst = std::max(worst, std::abs(image.at(x, y, c) - expected(x, y, c)));
  return worst;
}

TEST_F(TexGenGl, EveryOperationCompilesAndLinks) {
  for (int k = 0; k < kTexOpProgramCount; ++k) {
    const ShaderProgram& p = texOpPrograms[k];
    GLint vertexOk = 0, fragmentOk = 0, linked = 0;
    glExt.glGetShaderiv(p.vertexShader, GL_COMPILE_STATUS, &vertexOk);
    glExt.glGetShaderiv(p.fragmentShader, GL_COMPILE_STATUS, &fragmentOk);
    glExt.glGetProgramiv(p.programHandle, GL_LINK_STATUS, &linked);
    EXPECT_TRUE(vertexOk && fragmentOk && linked) << "operation " << k;
  }
}

TEST_F(TexGenGl, UniformResults) {
  struct Case {
    const char* what;
    texfile::Builder file;
    int size;
    int rgba[4];
    int tolerance;
  };
  Case cases[] = {
      {"layer count 1: work texture 2 as cleared, white", texfile::Builder(9, 1), 512, {255, 255, 255, 255}, 0},
      {"op 20 (1, 0.5, 0): orange, alpha 1", texfile::Builder(9, 2).layer(20, {0, 1, 0.5f, 0}), 512,
       {255, 128, 0, 255}, 1},
      {"op 1 with v2 = 1 sums no octave", texfile::Builder(9, 2).layer(1, {0, 0.3f, 1}), 512, {0, 0, 0, 0}, 0},
      {"exponent 8: 256 x 256", texfile::Builder(8, 2).layer(20, {1, 0, 0, 1}), 256, {0, 0, 255, 255}, 0},
      {"a zero-count record is skipped", texfile::Builder(9, 3).layer(20, {0, 0, 1, 0}).word(0), 512,
       {0, 255, 0, 255}, 0},
      // wt0 = (0.2, 0.3, 0.4, 1), wt2 = (0.5, 0.5, 0.5, 1), wt1 stays white:
      // |wt0 - wt2| * 2 = (0.6, 0.4, 0.2, 0) -> (153, 102, 51, 0).
      {"op 15 with p1 = 2 reads work texture 2 and doubles",
       texfile::Builder(9, 4).layer(20, {0, 0.2f, 0.3f, 0.4f}).layer(20, {2, 0.5f, 0.5f, 0.5f}).layer(15, {0, 2}),
       512, {153, 102, 51, 0}, 3},
  };
  for (Case& c : cases) {
    c.file.noGrids();
    const Image image = generate(c.file);
    ASSERT_EQ(image.size, c.size) << c.what;
    EXPECT_LE(maxDeviation(image, [&](int, int, int ch) { return c.rgba[ch]; }), c.tolerance) << c.what;
    // The viewport and texGenSize stay at the file's size.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], c.size) << c.what;
    EXPECT_EQ(viewport[3], c.size) << c.what;
    EXPECT_EQ(texGenSize, c.size) << c.what;
  }
}

TEST_F(TexGenGl, CellularNoiseWithOnePointIsTheTiledDistanceToIt) {
  for (float metric : {0.0f, 1.0f}) {  // 0 Euclidean, 1 the larger offset
    texfile::Builder file(8, 2);
    file.layer(0, {0, 0, 0.37f, metric, 1, 0}).noGrids();
    const Image image = generate(file);
    ASSERT_EQ(image.size, 256);
    // The nearest point is where the image is darkest.
    int px = 0, py = 0;
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x)
        if (image.at(x, y, 0) < image.at(px, py, 0)) px = x, py = y;
    const double ps = texCoordOf(px, 256), pt = texCoordOf(py, 256);
    auto expected = [&](int x, int y, int) {
      double dx = std::abs(texCoordOf(x, 256) - ps), dy = std::abs(texCoordOf(y, 256) - pt);
      if (dx > 0.5) dx = 1.0 - dx;
      if (dy > 0.5) dy = 1.0 - dy;
      const double d = metric == 1.0f ? std::max(dx, dy) : std::sqrt(dx * dx + dy * dy);
      return int(std::lround(d * 255.0));
    };
    EXPECT_LE(maxDeviation(image, expected), 2) << "metric " << metric;
  }
}

// A smooth radial gradient around the centre, 1 - distance, in work texture 0.
texfile::Builder gradientThen(int layers) { return texfile::Builder(9, layers).layer(10, {0, 0.5f, 0.5f, 1, 0}); }

TEST_F(TexGenGl, InversionTwiceGivesBackTheImage) {
  const Image source = generate(gradientThen(2).noGrids());
  const Image twice = generate(gradientThen(4).layer(24, {0}).layer(24, {0}).noGrids());
  ASSERT_EQ(twice.size, 512);
  EXPECT_LE(maxDeviation(twice, [&](int x, int y, int c) { return source.at(x, y, c); }), 1);
  // And once is 1 - image, alpha included.
  const Image once = generate(gradientThen(3).layer(24, {0}).noGrids());
  EXPECT_LE(maxDeviation(once, [&](int x, int y, int c) { return 255 - source.at(x, y, c); }), 1);
}

TEST_F(TexGenGl, RotateByZeroShiftsTheSourceByHalfATexture) {
  const Image source = generate(gradientThen(2).noGrids());
  const Image shifted = generate(gradientThen(3).layer(8, {0, 0, 1, 1}).noGrids());
  EXPECT_LE(maxDeviation(shifted, [&](int x, int y, int c) { return source.at((x + 256) % 512, (y + 256) % 512, c); }), 2);
}

// Rows and columns holding glyph pixels (white over black), or -1 when there are none.
struct Extent {
  int bottom = -1, top = -1, left = -1;
};
Extent whiteExtent(const Image& image) {
  Extent e;
  for (int y = 0; y < image.size; ++y)
    for (int x = 0; x < image.size; ++x) {
      if (image.at(x, y, 0) < 128) continue;
      if (e.bottom < 0) e.bottom = y;
      e.top = y;
      if (e.left < 0 || x < e.left) e.left = x;
    }
  return e;
}

TEST_F(TexGenGl, TextLayerDrawsGlyphsScaledToTheTextureAndTurnsTheImageOver) {
  for (int exponent : {9, 8}) {
    const int size = 1 << exponent;
    const double height = size * 64 / 512.0;  // p2 = 64 is the height in a 512 texture
    texfile::Builder file(exponent, 3);
    // Black, then "H" (text 0) in Arial bold at the raster position (-0.5, 0).
    file.layer(20, {0, 0, 0, 0}).layer(26, {0, 0, 64, 0, 0, -0.5f, 0}).noGrids();
    const Image image = generate(file);
    ASSERT_EQ(image.size, size);
    const Extent e = whiteExtent(image);
    ASSERT_GE(e.bottom, 0) << "no glyph at size " << size;
    // A capital stands on the baseline at the middle row; turned over it hangs below it.
    // Its height is the face's cap height, about 0.7 of the glyph height.
    const int rows = e.top - e.bottom + 1;
    EXPECT_GE(rows, 0.6 * height) << size;
    EXPECT_LE(rows, 0.8 * height) << size;
    EXPECT_LE(e.top, size / 2) << size;
    EXPECT_GE(e.bottom, size / 2 - int(0.8 * height)) << size;
    // Left edge near the raster position's column, (1 - 0.5 / (2.7 tan 20deg)) / 2 of the width.
    const double column = (1.0 - 0.5 / (2.7 * std::tan(20.0 * 3.14159265358979 / 180.0))) / 2.0 * size;
    EXPECT_GE(e.left, column - 1) << size;
    EXPECT_LE(e.left, column + 0.15 * height) << size;
  }
}

TEST_F(TexGenGl, EveryFontFaceResolvesToGlyphs) {
  // Faces missing on this system fall back to an installed one; the symbol faces take the symbol
  // character set. Each must draw its "H" (or the symbol font's glyph for it). A stand-in face is
  // named on stderr once per face name, however many layers use it.
  for (int face = 0; face < kFontFaceCount; ++face) {
    const float symbol = kFontFaces[face].fallback ? 0.0f : 1.0f;
    texfile::Builder file(8, 4);
    file.layer(20, {0, 0, 0, 0})
        .layer(26, {0, symbol, 64, float(face), 0, -0.5f, 0})
        .layer(26, {0, symbol, 64, float(face), 0, 0.2f, 0})
        .noGrids();
    testing::internal::CaptureStderr();
    const Image image = generate(file);
    const std::string err = testing::internal::GetCapturedStderr();
    const char* name = kFontFaces[face].name;
    EXPECT_NE(whiteExtent(image).bottom, -1) << name << ": " << err;
    if (!err.empty()) {
      const std::string line = std::string("font \"") + name + "\" is drawn with ";
      EXPECT_EQ(err.rfind(line, 0), 0u) << err;
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
  }
}

// The bounding box of the white pixels and the colour at its centre.
struct Box {
  int left = 1 << 20, right = -1, bottom = 1 << 20, top = -1;
  int width() const { return right - left + 1; }
  int height() const { return top - bottom + 1; }
};
Box whiteBox(const Image& image) {
  Box b;
  for (int y = 0; y < image.size; ++y)
    for (int x = 0; x < image.size; ++x)
      if (image.at(x, y, 0) >= 128)
        b.left = std::min(b.left, x), b.right = std::max(b.right, x), b.bottom = std::min(b.bottom, y),
        b.top = std::max(b.top, y);
  return b;
}

TEST_F(TexGenGl, TextFacesDrawLatinLettersWhateverTheNameResolvesTo) {
  // Impact is not installed here; whatever stands in must draw letters, not symbols: "I" is a
  // tall bar (serifs of a monospace face make it wider), "-" a flat one, "O" a ring around a dark middle. Checked for every text face.
  const std::string texts[] = {"I", "-", "O"};
  setTexGenTexts(texts, 3);
  for (int face = 0; face < kFontFaceCount; ++face) {
    if (!kFontFaces[face].fallback) continue;
    const char* name = kFontFaces[face].name;
    Box boxes[3];
    for (int t = 0; t < 3; ++t) {
      texfile::Builder file(8, 3);
      file.layer(20, {0, 0, 0, 0}).layer(26, {0, 0, 96, float(face), float(t), -0.3f, 0}).noGrids();
      testing::internal::CaptureStderr();
      const Image image = generate(file);
      testing::internal::GetCapturedStderr();
      boxes[t] = whiteBox(image);
      ASSERT_GE(boxes[t].top, 0) << name << " draws nothing for " << texts[t];
      if (t == 2) {
        const Box& o = boxes[2];
        EXPECT_LT(image.at((o.left + o.right) / 2, (o.bottom + o.top) / 2, 0), 128) << name << ": O has no hole";
      }
    }
    EXPECT_GE(boxes[0].height(), 1.5 * boxes[0].width()) << name << ": I is not a tall bar";
    EXPECT_GE(boxes[1].width(), 2 * boxes[1].height()) << name << ": - is not a flat bar";
    EXPECT_GT(boxes[2].height(), boxes[1].height() * 3) << name << ": O is not a letter's height";
  }
  const std::string original[] = {"H", "Hg"};
  setTexGenTexts(original, 2);
}

TEST_F(TexGenGl, TextOutsideTheViewDrawsNothingButStillTurnsTheImageOver) {
  // A gradient brightest near the bottom edge, so turning it over is visible.
  auto source = [](int layers) { return texfile::Builder(9, layers).layer(10, {0, 0.5f, 0.1f, 1, 0}); };
  const Image before = generate(source(2).noGrids());
  const Image after = generate(source(3).layer(26, {0, 0, 64, 0, 0, 0.99f, 0}).noGrids());
  ASSERT_EQ(after.size, 512);
  // The turned-over quad samples t reversed; at the top and bottom rows the linear filter reaches
  // across the wrapped edge.
  EXPECT_LE(maxDeviation(after, [&](int x, int y, int c) {
              return int(std::lround(sampleLinear(before, texCoordOf(x, 512), 1.0 - texCoordOf(y, 512), c)));
            }), 1);
  EXPECT_GT(before.at(256, 20, 0), before.at(256, 490, 0) + 100);
}

TEST_F(TexGenGl, OffscreenResultEqualsAWindowLargeEnough) {
  prepare(512);
  if (HasFatalFailure() || IsSkipped()) return;
  texfile::Builder file(9, 8);
  file.layer(1, {0, 0.7f, 6})                       // value noise
      .layer(3, {0, 4})                             // spiral blur of it
      .layer(10, {1, 0.3f, 0.6f, 1.5f, 0})          // gradient into work texture 1
      .layer(9, {2, 1, 0.2f, 0.1f})                 // t1 = 2 (white), t2 = 1
      .layer(14, {0, 1, 30, 0.7f})                  // relief of 0 lit by 1
      .layer(26, {0, 0, 40, 2, 1, -0.6f, 0.2f})     // "Hg" in Courier New
      .layer(22, {0, 90, 0.4f, 0.5f, 0.5f})         // twirl
      .noGrids();
  setTexGenOffscreen(false);
  const Image window = generate(file);
  setTexGenOffscreen(true);
  const Image offscreen = generate(file);
  ASSERT_EQ(window.size, 512);
  ASSERT_EQ(offscreen.size, 512);
  // The two targets are rasterised separately, and the driver may round interpolated texture
  // coordinates differently for each; that moves a value by a level in smooth areas and by a few
  // more at glyph edges. Any difference of placement, size or order would change far more.
  int worst = 0, beyondRounding = 0;
  for (size_t i = 0; i < window.rgba.size(); ++i) {
    const int d = std::abs(window.rgba[i] - offscreen.rgba[i]);
    worst = std::max(worst, d);
    beyondRounding += d > 1;
  }
  EXPECT_LE(worst, 16);
  EXPECT_LT(beyondRounding, int(window.rgba.size() / 2000));
}

TEST_F(TexGenGl, UnreadableFilesLeaveNoImage) {
  std::string path = testfs::scratchPath("texgen_missing.ebx");
  std::remove(path.c_str());
  struct Case {
    const char* name;
    std::vector<uint32_t> words;  // empty: the file is not written
    const char* message;
  };
  texfile::Builder truncated(9, 3);
  truncated.layer(20, {0, 1, 1, 1}).word(4);
  const Case cases[] = {
      {"texgen_missing.ebx", {}, "cannot open"},
      {"texgen_truncated.ebx", truncated.words, "ends early"},
      {"texgen_layers.ebx", texfile::Builder(9, 200).words, "layer count 200"},
  };
  for (const Case& c : cases) {
    path = testfs::scratchPath(c.name);
    if (!c.words.empty()) {
      texfile::Builder file(0, 0);
      file.words = c.words;
      file.write(path);
    }
    testing::internal::CaptureStderr();
    generateTexture(path.c_str(), 7);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(pendingImages[7].pixels, nullptr) << c.name;
    EXPECT_NE(err.find(path), std::string::npos) << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
}

}  // namespace
