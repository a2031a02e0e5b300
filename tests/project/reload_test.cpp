// Making one thing of a loaded show again: a texture slot, the whole texture pass, one model. Each
// makes only what it is asked for (the build counts say so), and a fault keeps what was there.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/shared_state.h"
#include "gpu/gl_extensions.h"
#include "mesh/model_tables.h"
#include "project/assets.h"
#include "project/build_counts.h"
#include "tests/mesh/mesh_test_util.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/scratch.h"
#include "tests/texgen/tex_file_builder.h"
#include "texgen/texgen.h"

namespace {

// A description that fills a 2^exponent texture with one colour (operation 20 writes r, g, b).
AssetData colourAsset(const std::string& name, int exponent, float r, float g, float b) {
  return {name, texfile::Builder(exponent, 2).layer(20, {0, r, g, b}).noGrids().bytes()};
}

// A 4 x 2 image of one colour, as the bytes of a PNG file.
AssetData imageAsset(const std::string& name, unsigned char r, unsigned char g, unsigned char b) {
  std::vector<unsigned char> pixels;
  // Eight pixels of three bytes give 24 bytes, the 4 x 2 RGB image row after row.
  for (int i = 0; i < 8; ++i) pixels.insert(pixels.end(), {r, g, b});
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = 4;
  png.height = 2;
  png.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // With a null buffer libpng writes nothing and only reports in size how many bytes are needed.
  // The row stride of 0 means the rows are tightly packed.
  EXPECT_TRUE(png_image_write_to_memory(&png, nullptr, &size, 0, pixels.data(), 0, nullptr));
  AssetData a{name, std::vector<unsigned char>(size)};
  EXPECT_TRUE(png_image_write_to_memory(&png, a.bytes.data(), &size, 0, pixels.data(), 0, nullptr));
  // The second call sets size to the bytes really written, so any spare space is cut off the end.
  a.bytes.resize(size);
  return a;
}

// What a check needs from a texture read back from GL: its width and the RGBA bytes of one texel.
struct Texel {
  GLint width = 0;
  unsigned char centre[4] = {};
};
// Reads level 0 back from GL. The texture stays bound to GL_TEXTURE_2D and the pack alignment
// stays 1 afterwards.
Texel readTexture(GLuint name) {
  Texel t;
  GLint height = 0;
  glBindTexture(GL_TEXTURE_2D, name);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &t.width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  std::vector<unsigned char> rgba(size_t(t.width) * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // A texture without a level 0 image has width and height 0. Nothing is read then, and the texel
  // stays all zero.
  if (!rgba.empty()) glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  // Index width * height / 2 is the first texel of the middle row: 64 x 64 gives texel 2048, row
  // 32, column 0. The test textures have one colour, so any texel would serve.
  for (int c = 0; c < 4 && !rgba.empty(); ++c) t.centre[c] = rgba[(size_t(t.width) * height / 2) * 4 + c];
  return t;
}

// The ASSERT leaves only this helper when the slot is empty, and the calling test goes on. Height
// and alpha are not compared.
void expectColour(int slot, int width, unsigned char r, unsigned char g, unsigned char b) {
  SCOPED_TRACE("slot " + std::to_string(slot));
  ASSERT_NE(textureSlot[slot], 0u);
  const Texel t = readTexture(textureSlot[slot]);
  EXPECT_EQ(t.width, width);
  EXPECT_EQ(t.centre[0], r);
  EXPECT_EQ(t.centre[1], g);
  EXPECT_EQ(t.centre[2], b);
}

// Runs before each test. The slots and counts are globals that nothing here resets, so the tests
// compare with a copy of the counts and not with fixed numbers.
class Reload : public testing::Test {
 protected:
  void SetUp() override {
    if (!testgl::ensureContext(64, 64)) GTEST_SKIP() << "no GL context";
    // Entry points can be loaded only once a context is current, so this follows ensureContext.
    ASSERT_EQ(loadGlExtensions(), 1);
    buildTexOpPrograms();
  }
};

TEST_F(Reload, OneTextureSlotIsMadeAgainAlone) {
  std::string error;
  // Each slot gets its own width and colour (64 red, 4 green, 128 blue), so a mixed-up slot shows
  // at once.
  const std::vector<AssetData> show = {colourAsset("a.eax", 6, 1, 0, 0), imageAsset("b.png", 0, 255, 0),
                                       colourAsset("c.ebx", 7, 0, 0, 1)};
  ASSERT_TRUE(remakeAllTextures(show, &error)) << error;
  expectColour(0, 64, 255, 0, 0);
  expectColour(1, 4, 0, 255, 0);
  expectColour(2, 128, 0, 0, 255);
  const BuildCounts before = buildCounts;
  const GLuint slot0 = textureSlot[0], slot1 = textureSlot[1];

  // Exponent 5 gives width 32 where 128 was, so both size and colour prove that the slot was
  // replaced.
  ASSERT_TRUE(remakeTextureSlot(2, colourAsset("c.ebx", 5, 1, 1, 0), &error)) << error;
  expectColour(2, 32, 255, 255, 0);
  EXPECT_EQ(buildCounts.textures[2], before.textures[2] + 1);
  EXPECT_EQ(buildCounts.textures[0], before.textures[0]);
  EXPECT_EQ(buildCounts.textures[1], before.textures[1]);
  // Making one slot again does not count as a pass.
  EXPECT_EQ(buildCounts.texturePasses, before.texturePasses);
  EXPECT_EQ(textureSlot[0], slot0);
  EXPECT_EQ(textureSlot[1], slot1);
  for (GLuint w : workTextures) EXPECT_EQ(w, 0u) << "work textures are deleted after";
  for (const PendingImage& p : pendingImages) EXPECT_EQ(p.pixels, nullptr);

  // The same call takes an image file too; slot 2 above went through a texture description.
  ASSERT_TRUE(remakeTextureSlot(1, imageAsset("b.png", 10, 20, 30), &error)) << error;
  expectColour(1, 4, 10, 20, 30);
  EXPECT_EQ(buildCounts.textures[1], before.textures[1] + 1);
  // This also needs the new texture to have another name. If the old one were deleted first, GL
  // could hand out the same name again and glIsTexture would be true.
  EXPECT_FALSE(glIsTexture(slot1)) << "the replaced texture is deleted";
}

TEST_F(Reload, AFaultyTextureKeepsTheSlot) {
  std::string error;
  ASSERT_TRUE(remakeAllTextures({colourAsset("a.eax", 6, 1, 0, 0), imageAsset("b.png", 0, 255, 0)}, &error));
  const BuildCounts before = buildCounts;
  const GLuint slot0 = textureSlot[0], slot1 = textureSlot[1];
  // The message is only a part that the error text must contain.
  struct Case {
    const char* what;
    int slot;
    AssetData asset;
    const char* message;
  };
  // The order matters: the whole-pass checks below pick entries 0 and 3 by index.
  const Case cases[] = {
      {"operation out of range", 0, {"a.eax", texfile::Builder(6, 2).layer(40, {0}).noGrids().bytes()},
       "a.eax: layer 1: operation 40 is out of range"},
      {"cut short", 0, {"a.eax", texfile::Builder(6, 3).layer(20, {0, 1, 1, 1}).bytes()}, "a.eax: "},
      {"exponent", 0, {"a.eax", texfile::Builder(11, 1).noGrids().bytes()}, "size exponent 11"},
      {"not an image", 1, {"b.png", {1, 2, 3, 4, 5}}, "b.png: cannot load the image"},
      {"empty image", 1, {"b.png", {}}, "b.png: cannot load the image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, the message of the case before could satisfy the search.
    error.clear();
    EXPECT_FALSE(remakeTextureSlot(c.slot, c.asset, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(textureSlot[0], slot0);
    EXPECT_EQ(textureSlot[1], slot1);
    expectColour(0, 64, 255, 0, 0);
    expectColour(1, 4, 0, 255, 0);
    // A failed attempt is not counted.
    EXPECT_EQ(buildCounts.textures[c.slot], before.textures[c.slot]);
    for (GLuint w : workTextures) EXPECT_EQ(w, 0u);
  }
  // The whole pass checks every asset before it replaces any slot.
  EXPECT_FALSE(remakeAllTextures({colourAsset("x.eax", 6, 0, 1, 0), cases[3].asset}, &error));
  // The call above has its faulty asset last, after a good one that could already have replaced
  // slot 0; here the faulty one comes first.
  EXPECT_FALSE(remakeAllTextures({cases[0].asset, imageAsset("y.png", 1, 2, 3)}, &error));
  EXPECT_EQ(textureSlot[0], slot0);
  EXPECT_EQ(textureSlot[1], slot1);
  expectColour(0, 64, 255, 0, 0);
  EXPECT_EQ(buildCounts.texturePasses, before.texturePasses);
}

TEST_F(Reload, TheWholePassFollowsANewListOrder) {
  std::string error;
  ASSERT_TRUE(remakeAllTextures({colourAsset("a.eax", 6, 1, 0, 0), imageAsset("b.png", 0, 255, 0),
                                 colourAsset("c.ebx", 7, 0, 0, 1)},
                                &error));
  const int32_t passes = buildCounts.texturePasses;
  // Swapped and one shorter: slot 2 is emptied.
  ASSERT_TRUE(remakeAllTextures({imageAsset("b.png", 0, 255, 0), colourAsset("a.eax", 6, 1, 0, 0)}, &error));
  expectColour(0, 4, 0, 255, 0);
  expectColour(1, 64, 255, 0, 0);
  EXPECT_EQ(textureSlot[2], 0u);
  // The count rises by one for the whole list, not by one per asset.
  EXPECT_EQ(buildCounts.texturePasses, passes + 1);
  for (GLuint w : workTextures) EXPECT_EQ(w, 0u);
  for (const PendingImage& p : pendingImages) EXPECT_EQ(p.pixels, nullptr);
}

TEST_F(Reload, OneModelIsBuiltAgainAlone) {
  using meshtest::modelWords;
  // Model 0: one plane (2 triangles); model 1: a box (12 triangles).
  const std::vector<int32_t> plane = modelWords({{0, {0, 1, 1}}});
  const std::vector<int32_t> box = modelWords({{1, {0, 1, 1, 1}}});
  // The table holds, for each model in turn, its word count and then its words.
  std::vector<int32_t> table;
  for (const auto* m : {&plane, &box}) {
    table.push_back(static_cast<int32_t>(m->size()));
    table.insert(table.end(), m->begin(), m->end());
  }
  // Keeps what is printed during the build out of the test output; the captured text is dropped.
  testing::internal::CaptureStdout();
  buildModels(ModelTableView{table.data(), table.size(), 2});
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(surfaceTriangles[0].triangleCount, 2);
  ASSERT_EQ(surfaceTriangles[1].triangleCount, 12);
  const BuildCounts before = buildCounts;
  const GLuint list0 = modelList[0];

  std::string error;
  // Model 1 goes from the box's 12 triangles to the plane's 2. The words are passed without the
  // leading count that the table has, since the size is an argument.
  ASSERT_TRUE(remakeModel(1, plane.data(), static_cast<int32_t>(plane.size()), &error)) << error;
  EXPECT_EQ(surfaceTriangles[1].triangleCount, 2);
  EXPECT_EQ(buildCounts.models[1], before.models[1] + 1);
  EXPECT_EQ(buildCounts.models[0], before.models[0]);
  EXPECT_EQ(modelList[0], list0);
  EXPECT_TRUE(glIsList(modelList[1]));

  // Words that overflow a mesh keep the model that was there, and the message names the model.
  const std::vector<int32_t> overflow = modelWords({{0, {0, 1, 1}}, {22, {0, 20000, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0}}});
  // This is the list of the plane just built, so that is the model which must survive the failure.
  const GLuint list1 = modelList[1];
  testing::internal::CaptureStderr();
  EXPECT_FALSE(remakeModel(1, overflow.data(), static_cast<int32_t>(overflow.size()), &error));
  testing::internal::GetCapturedStderr();
  // Records are numbered from 1 in the message: the plane is record 1 and the failing one is
  // record 2.
  EXPECT_NE(error.find("model 1, record 2 (repeatCopies): more than 65536 vertices"), std::string::npos) << error;
  EXPECT_EQ(modelList[1], list1);
  EXPECT_TRUE(glIsList(list1));
  EXPECT_EQ(surfaceTriangles[1].triangleCount, 2);
  // Still one more than at the start, from the successful build alone.
  EXPECT_EQ(buildCounts.models[1], before.models[1] + 1);
}

}  // namespace
