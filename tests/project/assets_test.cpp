// Asset list: the name rule, the list reader's bounds, both texture passes and the model loop.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/shared_state.h"
#include "gpu/gl_extensions.h"
#include "mesh/model_tables.h"
#include "project/assets.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/scratch.h"
#include "tests/texgen/tex_file_builder.h"
#include "texgen/texgen.h"

namespace {

// Paths come from the shared scratch helper, so no test here writes into the working folder by
// name.
std::string tempPath(const std::string& name) { return testfs::scratchPath(name); }

// Binary mode keeps each byte as given, which the list case with a NUL inside a name needs. The
// temporary stream closes at the end of the statement, so the file is complete on disk before the
// caller opens it.
void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The accepted names have an e third from the end and an x last, with any character between them,
// even the question mark of e?x. In tex.tex a t stands in that place. x and ex are too short to
// hold the pattern and must not be read before their start, and sky.EAX shows that case counts.
TEST(AssetNames, DescriptionFilesEndInEThenAnyTwoThenX) {
  struct Case {
    const char* name;
    bool description;
  };
  const Case cases[] = {{"sky.eax", true},  {"noise.ebx", true}, {"data/a.e?x", true}, {"wall.png", false},
                        {"tex.tex", false}, {"x", false},        {"ex", false},        {"sky.EAX", false}};
  for (const Case& c : cases) EXPECT_EQ(isTextureDescriptionName(c.name), c.description) << c.name;
}

TEST(AssetList, ReadsNamesInListOrder) {
  // The text mixes a newline, single and double spaces and a tab to show that any white space
  // separates names. The opening word and END frame the list and never become names.
  const std::string path = tempPath("assets_ok.txt");
  writeText(path, "TEXTURES 3\n  data/wall.png data/sky.eax\n\tdata/x END\n");
  AssetList list;
  std::string error;
  ASSERT_TRUE(readAssetList(path.c_str(), list, &error)) << error;
  ASSERT_EQ(list.count, 3);
  EXPECT_EQ(list.names[0], "data/wall.png");
  EXPECT_EQ(list.names[1], "data/sky.eax");
  EXPECT_EQ(list.names[2], "data/x");
  // Only the last path component is replaced, so the texts are looked for beside the list. A list
  // given without a folder yields a bare texts.txt.
  EXPECT_EQ(textsPathFor("data/data.txt"), "data/texts.txt");
  EXPECT_EQ(textsPathFor("data.txt"), "texts.txt");
}

TEST(AssetList, RejectsListsOutsideTheTables) {
  // The 65 names are all present, a0.png to a64.png, so the count agrees with the list and the
  // table bound of 64 is the one thing wrong with that case.
  std::string names65;
  for (int i = 0; i < 65; ++i) names65 += " a" + std::to_string(i) + ".png";
  struct Case {
    const char* what;
    std::string text;  // empty: no file at all
    const char* message;
  };
  const Case cases[] = {
      {"missing list", "", "cannot open the asset list"},
      {"65 names", "T 65" + names65 + " END", "asset count 65 is out of range (0 to 64)"},
      {"negative count", "T -1 END", "asset count -1 is out of range"},
      {"count not a number", "T 3x a b c END", "asset count \"3x\" is not a number"},
      {"600-character name", "T 2 a.png " + std::string(600, 'n') + " END", "name 1 is 600 characters long"},
      {"short list", "T 3 a.png b.png", "ends early: 2 of 3 names read"},
      {"no closing word", "T 1 a.png", "ends before its closing word"},
      {"only a header", "T", "ends before the asset count"},
      {"a name holding a NUL", "T 2 a.png b" + std::string(1, '\0') + ".etx END", "name 1 holds a NUL byte"},
  };
  // Each case is read twice, by readAssetList for the message and by loadAssets for the verdict.
  for (const Case& c : cases) {
    const std::string path = tempPath("assets_bad.txt");
    // The cases share one path. The remove makes the case with empty text see no file at all, even
    // if an earlier run left one there.
    std::remove(path.c_str());
    if (!c.text.empty()) writeText(path, c.text);
    AssetList list;
    std::string error;
    EXPECT_FALSE(readAssetList(path.c_str(), list, &error)) << c.what;
    // The message has to carry the list's path as well as the fault, so a user with several lists
    // can tell which one to edit.
    EXPECT_NE(error.find(path + ": "), std::string::npos) << c.what << ": " << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    // loadAssets must hand the list's failure on to its caller. This test sets up no GL context,
    // so the refusal has to come before any texture is made.
    EXPECT_FALSE(loadAssets(path.c_str(), ModelTableView{}, &error)) << c.what;
  }
}

TEST(AssetModels, BuildsEveryModelAfterOneMarkerLine) {
  // Three empty models (word count 0), then a table whose second model runs past its words.
  // The marker line is part of the trace: written only with traceOutput on.
  const int32_t table[] = {0, 0, 0};
  for (bool trace : {true, false}) {
    // traceOutput is a global shared with the loader code. It is put back to false in the same
    // pass, because a later test expects loadAssets to print nothing.
    traceOutput = trace;
    testing::internal::CaptureStdout();
    buildModels(ModelTableView{table, 3, 3});
    const std::string out = testing::internal::GetCapturedStdout();
    traceOutput = false;
    EXPECT_EQ(out, trace ? "\nMODELZ\n" : "");
    EXPECT_EQ(modelCount, 3);
  }

  // Here the word 1 gives model 0 one word, the 7. The next count is 50 while only the words 1 and
  // 2 follow, hence 2 left. buildModels has no result to test, so the fault is looked for on
  // stderr.
  const int32_t damaged[] = {1, 7, 50, 1, 2};
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  buildModels(ModelTableView{damaged, 5, 2});
  // The stdout capture must be closed even though its text is not wanted, or the next test's
  // capture would fail.
  testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("model 1 has 50 words, 2 left"), std::string::npos) << err;
}

// The model table's counts are walked before anything is built: a count past the words, a table
// that ends before its last model and words after it are faults with their word offsets (counted
// from where the table starts in its file: 1, after the model count word).
TEST(AssetModels, TableCountsAreCheckedWithTheirOffsets) {
  struct Case {
    const char* what;
    std::vector<int32_t> words;
    int32_t count;
    const char* message;  // empty: sound
  };
  // In the third case the table starts at word 1, so model 0 has its count at word 1 and its data
  // at words 2 and 3. Model 1's count of 5 is then at word 4, with two words behind it. The last
  // case has no words at all, yet the range of the model count is the fault named, so that is
  // judged before the walk.
  const Case cases[] = {
      {"two models", {2, 7, 7, 0}, 2, ""},
      {"no models", {}, 0, ""},
      {"a count past the words", {2, 7, 7, 5, 1, 2}, 2, "model 1 has 5 words at word 4, 2 left"},
      {"a negative count", {-1}, 1, "model 0 has -1 words at word 1, 0 left"},
      {"ends before the second model", {1, 9}, 2, "ends before model 1 of 2 (word 3)"},
      {"words after the last model", {1, 9, 4, 4, 4}, 1, "3 words after the last model (word 3)"},
      {"model count 65", {}, 65, "model count 65 is out of range (0 to 64)"},
  };
  for (const Case& c : cases) {
    std::string error;
    // The 1 is the word offset of the table's first word in its file. It only shifts the offsets
    // in the messages; the walk itself starts at the first word of the view.
    const bool ok = checkModelTable(ModelTableView{c.words.data(), c.words.size(), c.count}, 1, &error);
    EXPECT_EQ(ok, *c.message == '\0') << c.what << ": " << error;
    if (!ok) {
      EXPECT_EQ(error, c.message) << c.what;
    }
  }
}

TEST(AssetLoad, EmptyListStillReadsTextsAndBuildsTheModels) {
  KELVO_REQUIRE_GL(64, 64);
  ASSERT_EQ(loadGlExtensions(), 1);
  const std::string folder = testfs::scratchPath("assets_show/");
  // mkdir -p also succeeds when the folder is already there, so a second run in the same scratch
  // place passes.
  ASSERT_EQ(std::system(("mkdir -p " + folder).c_str()), 0);
  writeText(folder + "data.txt", "T 0 END");
  // loadAssets is given only the path of data.txt. It can find these texts only by deriving their
  // path from the list's own folder.
  writeText(folder + "texts.txt", "ONE\nTWO\n");
  // Each zero is the word count of one empty model, so the view of two words and two models is
  // sound and has nothing left over.
  const int32_t table[] = {0, 0};
  std::string error;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(loadAssets((folder + "data.txt").c_str(), ModelTableView{table, 2, 2}, &error)) << error;
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // no trace unless asked
  EXPECT_EQ(modelCount, 2);
  ASSERT_EQ(texGenTextCount(), 2);
  EXPECT_STREQ(texGenText(1), "TWO");
  // A work texture name of 0 means it has been released, which must happen even when the list
  // names no texture.
  for (GLuint w : workTextures) EXPECT_EQ(w, 0u);
}

// Level 0 of a texture as read back from GL. An empty rgba goes with a width or height of 0.
struct Texel {
  GLint width = 0, height = 0;
  std::vector<unsigned char> rgba;
};
// Leaves the texture bound to GL_TEXTURE_2D. The slot test relies on that when it asks for the
// filter and wrap mode right after this call.
Texel readTexture(GLuint name) {
  Texel t;
  glBindTexture(GL_TEXTURE_2D, name);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &t.width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &t.height);
  t.rgba.resize(size_t(t.width) * t.height * 4);
  // Rows are packed without padding whatever alignment earlier code left, so the read fills the
  // width x height x 4 buffer exactly and cannot run past it.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  if (!t.rgba.empty()) glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.rgba.data());
  return t;
}

// Images and description files are made in two passes, but a texture's slot is its position in the
// list. Alternating the kinds and putting failures between them shows that neither pass closes up
// gaps or counts only its own files.
TEST(AssetTextures, SlotsAreListPositionsWithBothKindsInterleaved) {
  KELVO_REQUIRE_GL(64, 64);
  ASSERT_EQ(loadGlExtensions(), 1);
  buildTexOpPrograms();

  // An 8 x 4 red PNG, a 256-pixel green and a 512-pixel blue description file, a missing image,
  // a missing description file and a TGA (images are PNG or JPEG, whatever their name).
  const std::string wall = tempPath("assets_wall.png");
  // The buffer starts at zero and every third byte becomes 255, which leaves red at full and green
  // and blue at 0.
  std::vector<unsigned char> image(8 * 4 * 3, 0);
  for (size_t i = 0; i < image.size(); i += 3) image[i] = 255;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = 8;
  png.height = 4;
  png.format = PNG_FORMAT_RGB;
  // A row stride of 0 tells libpng that the rows are tightly packed. The 0 before the pixels asks
  // for no conversion to 8 bits, which they already have.
  ASSERT_TRUE(png_image_write_to_file(&png, wall.c_str(), 0, image.data(), 0, nullptr));
  const std::string tga = tempPath("assets_wall.png.tga");
  const unsigned char tgaBytes[18 + 3] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0, 0, 0, 255};
  // The explicit length is needed because the array contains zero bytes, which would end a plain C
  // string at once.
  writeText(tga, std::string(reinterpret_cast<const char*>(tgaBytes), sizeof tgaBytes));
  const std::string green = tempPath("assets_green.ebx"), blue = tempPath("assets_blue.eax");
  // The builder's first argument is the power of two of the side: 8 gives 256 pixels and 9 gives
  // 512, as the expected sizes below show.
  texfile::Builder(8, 2).layer(20, {0, 0, 1, 0}).noGrids().write(green);
  texfile::Builder(9, 2).layer(20, {2, 0, 0, 1}).noGrids().write(blue);
  const std::string missingImage = tempPath("assets_missing.png"), missingFile = tempPath("assets_missing.ebx");
  // Both files have to be absent for slots 2 and 3 to take their failure paths, so leftovers are
  // removed.
  std::remove(missingImage.c_str());
  std::remove(missingFile.c_str());

  AssetList list;
  list.count = 6;
  const std::string names[] = {wall, green, missingImage, missingFile, blue, tga};
  for (int i = 0; i < 6; ++i) list.names[i] = names[i];
  testing::internal::CaptureStderr();
  makeAssetTextures(list);
  const std::string err = testing::internal::GetCapturedStderr();

  struct Expect {
    int width, height;
    unsigned char rgba[4];
  };
  // A width of 0 stands for a slot that stays 0. The two kinds fail differently: the absent image
  // leaves slot 2 empty, while the absent description file still gives slot 3 a 512 x 512 texture
  // of transparent black.
  const Expect expect[] = {{8, 4, {255, 0, 0, 255}}, {256, 256, {0, 255, 0, 255}}, {0, 0, {}},
                           {512, 512, {0, 0, 0, 0}}, {512, 512, {0, 0, 255, 255}}, {0, 0, {}}};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE("slot " + std::to_string(i));
    if (expect[i].width == 0) {
      EXPECT_EQ(textureSlot[i], 0u);
      continue;
    }
    ASSERT_NE(textureSlot[i], 0u);
    const Texel t = readTexture(textureSlot[i]);
    EXPECT_EQ(t.width, expect[i].width);
    EXPECT_EQ(t.height, expect[i].height);
    // The index picks the first pixel of the middle row. For the 8 x 4 image that is pixel 16,
    // which is row 2, column 0.
    for (int c = 0; c < 4; ++c) EXPECT_EQ(t.rgba[(size_t(t.width) * t.height / 2) * 4 + c], expect[i].rgba[c]);
    GLint minFilter = 0, wrapS = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(wrapS, GL_REPEAT);
  }
  // The decoded pixels wait in pendingImages between decoding and upload. A null pointer in every
  // entry shows that they were let go, including the entries whose image failed.
  for (const PendingImage& p : pendingImages) EXPECT_EQ(p.pixels, nullptr);
  for (GLuint w : workTextures) EXPECT_EQ(w, 0u);
  EXPECT_NE(err.find(missingImage + ": cannot load the image (cannot open: No such file or directory); texture slot 2 stays empty"),
            std::string::npos) << err;
  EXPECT_NE(err.find(tga + ": cannot load the image (not a PNG or JPEG image); texture slot 5 stays empty"),
            std::string::npos) << err;
  EXPECT_NE(err.find(missingFile + ": cannot open"), std::string::npos) << err;
}

}  // namespace
