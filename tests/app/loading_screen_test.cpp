// The loading picture fills the screen, first row at the top; without a picture the quad is white.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/frame_driver.h"
#include "app/load_steps.h"
#include "project/image_file.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/scratch.h"

namespace {
// The viewport, the projection, the read-back and the row arithmetic in at() all use this one size
// and have to agree on it.
constexpr int kW = 256, kH = 192;

// A 4 x 4 picture of four 2 x 2 blocks: red, green on the first rows; blue, yellow below.
void writeQuadrantPng(const std::string& path) {
  // The index is (y / 2) * 2 + x / 2, so the pixel x = 3, y = 1 takes entry 1, green.
  const unsigned char colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
  std::vector<unsigned char> rgb(4 * 4 * 3);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      for (int c = 0; c < 3; ++c) rgb[(y * 4 + x) * 3 + c] = colours[(y / 2) * 2 + x / 2][c];
  FILE* f = std::fopen(path.c_str(), "wb");
  // A fatal assertion leaves only this helper; the calling test goes on to load whatever is at the
  // path.
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, 4, 4, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Rows are packed without padding: 4 pixels of 3 bytes make 12.
  for (int y = 0; y < 4; ++y) png_write_row(png, &rgb[y * 12]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

std::vector<unsigned char> drawLoadingScreen(GLuint texture) {
  glViewport(0, 0, kW, kH);
  standardProjection(kW, kH);
  std::vector<unsigned char> pixels;
  // The pixels are read from inside loadingScreen, at the moment it presents. The hook holds a
  // reference to a local, so it is cleared before this function returns. If it never runs, the
  // vector stays empty.
  loadSteps().presentLoadingScreen = [&] { pixels = testgl::readPixels(0, 0, kW, kH); };
  loadingScreen(texture);
  loadSteps().presentLoadingScreen = nullptr;
  return pixels;
}

// GL hands rows over from the bottom up, so the row is flipped: yFromTop 0 is row 191 and 48 is
// row 143. The pointer is into p and lasts only as long as that vector.
const unsigned char* at(const std::vector<unsigned char>& p, int x, int yFromTop) {
  return &p[((kH - 1 - yFromTop) * kW + x) * 4];
}
}  // namespace

TEST(LoadingScreen, PictureCoversTheScreenFirstRowOnTop) {
  KELVO_REQUIRE_GL(kW, kH);
  const std::string path = testfs::scratchPath("loading_quadrants.png");
  writeQuadrantPng(path);
  const GLuint texture = loadImageTexture(path.c_str(), nullptr);
  ASSERT_NE(texture, 0u);
  const auto pixels = drawLoadingScreen(texture);
  ASSERT_FALSE(pixels.empty());
  struct Probe { int x, y; unsigned char r, g, b; };
  // Quadrant centres of the screen (the quad overlaps the screen by under 1 %).
  const Probe probes[] = {{kW / 4, kH / 4, 255, 0, 0}, {3 * kW / 4, kH / 4, 0, 255, 0},
                          {kW / 4, 3 * kH / 4, 0, 0, 255}, {3 * kW / 4, 3 * kH / 4, 255, 255, 0}};
  // A quadrant's centre falls between two texels of one 2 x 2 block, so blending neighbours there
  // still gives the block's colour.
  for (const Probe& p : probes) {
    const unsigned char* px = at(pixels, p.x, p.y);
    EXPECT_NEAR(px[0], p.r, 8) << p.x << "," << p.y;
    EXPECT_NEAR(px[1], p.g, 8) << p.x << "," << p.y;
    EXPECT_NEAR(px[2], p.b, 8) << p.x << "," << p.y;
  }
  // The corners are covered too.
  for (int corner = 0; corner < 4; ++corner) {
    // Bit 0 picks the right edge and bit 1 the bottom one, so corner 2 is x = 0, y = 191.
    const unsigned char* px = at(pixels, (corner & 1) ? kW - 1 : 0, (corner & 2) ? kH - 1 : 0);
    // Only white sums to 765; the brightest picture colour, yellow, reaches 510.
    EXPECT_NE(int(px[0]) + px[1] + px[2], 255 * 3) << "corner " << corner << " shows the white clear colour";
  }
}

TEST(LoadingScreen, MissingPictureDrawsTheQuadUntextured) {
  KELVO_REQUIRE_GL(kW, kH);
  const GLuint texture = loadImageTexture("no/such/loading.png", nullptr);
  EXPECT_EQ(texture, 0u);
  const auto pixels = drawLoadingScreen(texture);
  const unsigned char* px = at(pixels, kW / 2, kH / 2);
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[1], 255);
  EXPECT_EQ(px[2], 255);
}
