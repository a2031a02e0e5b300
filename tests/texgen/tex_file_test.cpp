// Description-file reader: record layout, cleared parameters, grid sizes and every bound.
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/scratch.h"
#include "tests/texgen/tex_file_builder.h"
#include "texgen/texgen.h"

namespace {

// Turns the builder's words into little-endian bytes. The vector is a named local so that the
// pointer handed to the reader stays valid for the whole call.
bool parse(const texfile::Builder& file, TexFileInfo& info, std::string* error) {
  const std::vector<unsigned char> bytes = file.bytes();
  return parseTexDescription(bytes.data(), bytes.size(), info, error);
}

TEST(TexDescriptionReader, ReadsLayersSkipsEmptyRecordsAndLeavesMissingParametersZero) {
  // A previous file's values must not leak into layers that give fewer parameters.
  texLayers[1].params[4] = 7.0f;
  // Layer 3's record below is empty, so a count of 5 surviving to the end would mean that stale
  // state got through.
  texLayers[3].paramCount = 5;
  clearTexLayers();
  // A layer count of 4 means three records, for layers 1 to 3; layer 0 has none.
  texfile::Builder file(8, 4);
  file.layer(20, {0.0f, 0.25f, 0.5f})  // layer 1
      .word(0)                         // layer 2: count 0, one word
      .word(0)                         // layer 3: count 0, one word
      .noGrids();
  TexFileInfo info;
  std::string error;
  ASSERT_TRUE(parse(file, info, &error)) << error;
  EXPECT_EQ(info.header, 0x1234);
  EXPECT_EQ(info.exponent, 8);
  EXPECT_EQ(info.layerCount, 4);
  // The reader must use up the file exactly: 3 header words, 5 for layer 1 (count, operation,
  // three parameters), 1 for each empty record and 10 grid flags, 20 in all.
  EXPECT_EQ(info.wordsRead, file.words.size());
  EXPECT_EQ(texLayers[1].op, 20);
  EXPECT_EQ(texLayers[1].paramCount, 3);
  EXPECT_FLOAT_EQ(texLayers[1].params[1], 0.25f);
  EXPECT_FLOAT_EQ(texLayers[1].params[2], 0.5f);
  EXPECT_EQ(texLayers[1].params[3], 0.0f);
  // This slot held 7.0 before clearTexLayers, and the record stops at parameter 2.
  EXPECT_EQ(texLayers[1].params[4], 0.0f);
  EXPECT_EQ(texLayers[2].paramCount, 0);
  EXPECT_EQ(texLayers[3].paramCount, 0);
}

TEST(TexDescriptionReader, GridBlocksConsumeOneOrThreeValuesACellAndKeepTheLowByte) {
  struct Case {
    int32_t mode;
    uint32_t side;
    int valuesPerCell;  // three when the mode is above 1, compared unsigned
  };
  // Mode -1 is the largest value when taken as unsigned, so it counts as above 1 and gives three
  // values a cell: side 2 needs 2 * 2 * 3 = 12 words. Side 0 has no cells, yet its mode and side
  // words are still read.
  const Case cases[] = {{2, 3, 3}, {1, 3, 1}, {0, 3, 1}, {-1, 2, 3}, {1, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " side " + std::to_string(c.side));
    texfile::Builder file(9, 1);
    // Flags: grid 4 present, the others absent.
    for (int g = 0; g < 10; ++g) file.word(g == 4 ? 1 : 0);
    // The mode and side follow all ten flags, not the flag of their own grid.
    file.word(uint32_t(c.mode)).word(c.side);
    const size_t cellWords = size_t(c.side) * c.side * c.valuesPerCell;
    // Each word carries 0x12 above its low byte, so a reader that kept more than the low byte, or
    // took the wrong word, would give a different cell. The index stays below 27, so the low byte
    // never wraps.
    for (size_t i = 0; i < cellWords; ++i) file.word(0x1200u + uint32_t(i));
    const size_t expected = file.words.size();
    // For mode 2 and side 3 this is 3 + 10 + 2 + 27 = 42 words.
    ASSERT_EQ(expected, 3 + 10 + 2 + cellWords);
    file.word(0xDEADu).word(0xBEEFu);  // trailing words are not read

    TexFileInfo info;
    std::string error;
    ASSERT_TRUE(parse(file, info, &error)) << error;
    EXPECT_EQ(info.wordsRead, expected);
    EXPECT_EQ(texGenGrids[4].side, c.side);
    // With side 0 there is no cell 1 to look at, and dropping a word would cut the side itself
    // instead of a cell.
    if (cellWords > 0) {
      // Cell 1's values: plane v holds value valuesPerCell + v, low byte of 0x12xx.
      for (int v = 0; v < c.valuesPerCell; ++v)
        EXPECT_EQ(texGenGrids[4].planes[v][1], uint8_t(c.valuesPerCell + v));
      // One word short of the last cell is a truncated file.
      texfile::Builder shortFile = file;
      // Removes both trailing words as well as the last cell value; leaving either would still
      // supply enough words.
      shortFile.words.resize(expected - 1);
      EXPECT_FALSE(parse(shortFile, info, &error));
      EXPECT_NE(error.find("ends early"), std::string::npos) << error;
    }
  }
}

// Each case breaks one rule and must be refused with its own message. Many files stop right after
// the bad value, so the range check has to come before any read of what would follow: the file
// with layer count 200 is only three words long and must not be reported as ending early.
TEST(TexDescriptionReader, RejectsEveryValueOutsideItsTable) {
  struct Case {
    const char* what;
    texfile::Builder file;
    const char* message;
  };
  auto base = [](int32_t exponent, int32_t layers) { return texfile::Builder(exponent, layers); };
  Case cases[] = {
      {"empty header", texfile::Builder(9, 1), "ends early: file header"},
      {"layer count 200", base(9, 200), "layer count 200 is out of range"},
      {"negative layer count", base(9, -1), "layer count -1 is out of range"},
      {"exponent 11", base(11, 1), "size exponent 11 is out of range"},
      {"parameter count 1000", base(9, 2).word(1000), "parameter count 1000 is out of range"},
      {"parameter count -3", base(9, 2).word(uint32_t(-3)).noGrids(), "layer 1: parameter count -3 is negative"},
      {"record cut short", base(9, 2).word(3).word(20).word(0), "ends early: layer record"},
      {"operation 27", base(9, 2).layer(27, {0}), "operation 27 is out of range"},
      {"operation -1", base(9, 2).layer(-1, {0}), "operation -1 is out of range"},
      {"work texture 3", base(9, 2).layer(20, {3.0f}), "work texture 3 is out of range"},
      {"work texture -1", base(9, 2).layer(20, {-1.0f}), "work texture -1 is out of range"},
      {"t2 unit 5", base(9, 2).layer(15, {0.0f, 5.0f}), "second work texture 5 is out of range"},
      {"font 16", base(9, 2).layer(26, {0, 0, 64, 16}), "font 16 is out of range"},
      {"glyph height 0", base(9, 2).layer(26, {0, 0, 0.5f, 0}), "glyph height 0.5 is out of range"},
      {"text index NaN", base(9, 2).layer(26, {0, 0, 64, 0, std::numeric_limits<float>::quiet_NaN()}).noGrids(),
       "layer 1: text index nan is not a text number"},
      {"text index Inf", base(9, 2).layer(26, {0, 0, 64, 0, std::numeric_limits<float>::infinity()}).noGrids(),
       "layer 1: text index inf is not a text number"},
      {"text index 1e30", base(9, 2).layer(26, {0, 0, 64, 0, 1e30f}).noGrids(),
       "layer 1: text index 1e+30 is not a text number"},
      {"grid flag 2", base(9, 1).word(0).word(0).word(0).word(0).word(0).word(0).word(2).word(0).word(0).word(0),
       "grid 6: flag 2 is neither 0 (absent) nor 1 (present)"},
      {"grid flag -1", base(9, 1).word(uint32_t(-1)).word(0).word(0).word(0).word(0).word(0).word(0).word(0).word(0)
                           .word(0),
       "grid 0: flag -1 is neither 0 (absent) nor 1 (present)"},
      {"no grid flags", base(9, 1).word(0).word(0), "ends early: grid flags"},
      {"grid side 100000", base(9, 1).word(1).word(0).word(0).word(0).word(0).word(0).word(0).word(0)
                               .word(0).word(0).word(1).word(100000),
       "grid 0: side 100000 is out of range"},
  };
  // The builder always writes three header words, so the short header is made here by dropping the
  // layer count. This relies on that case staying first in the table.
  cases[0].file.words.resize(2);
  for (Case& c : cases) {
    TexFileInfo info;
    std::string error;
    EXPECT_FALSE(parse(c.file, info, &error)) << c.what;
    // Looks for a part of the message, so a case may leave out the layer or grid prefix.
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
  }
  // One to three bytes after the last word.
  const std::vector<unsigned char> whole = base(9, 1).noGrids().bytes();
  // The whole file is 13 words, 52 bytes, so the sizes tried are 53, 54 and 55. A fourth extra
  // byte would complete a word, and whole trailing words are accepted.
  for (size_t extra = 1; extra <= 3; ++extra) {
    std::vector<unsigned char> bytes = whole;
    bytes.resize(bytes.size() + extra, 0);
    TexFileInfo info;
    std::string error;
    // Calls the reader directly because a builder can only produce whole words.
    EXPECT_FALSE(parseTexDescription(bytes.data(), bytes.size(), info, &error)) << extra;
    EXPECT_EQ(error, "size " + std::to_string(bytes.size()) + " bytes is not a whole number of 32-bit words (" +
                         std::to_string(extra) + " trailing bytes)");
  }
  // Text indices beyond the texts read (9999, -1) are the drawing's to report; the file is sound.
  for (float index : {9999.0f, -1.0f}) {
    // Both indices are finite numbers, unlike the NaN and infinity refused in the table.
    TexFileInfo info;
    std::string error;
    EXPECT_TRUE(parse(base(9, 2).layer(26, {0, 0, 64, 0, index}).noGrids(), info, &error)) << error;
  }
  // p1 is only a texture unit for programs that sample t2: op 20 takes it as red.
  texfile::Builder flat(9, 2);
  // The same second parameter, 5, is refused for operation 15 in the table above.
  flat.layer(20, {0.0f, 5.0f}).noGrids();
  TexFileInfo info;
  std::string error;
  EXPECT_TRUE(parse(flat, info, &error)) << error;
}

TEST(TexGenTexts, OneTextALineCutToTheTableBounds) {
  const std::string path = testfs::scratchPath("texgen_texts.txt");
  {
    // Binary mode keeps the carriage return and line feed as written on every platform. The
    // enclosing block closes the stream, which flushes the text before the loader opens the file.
    std::ofstream out(path, std::ios::binary);
    out << "FIRST\r\n\n100% literal\n" << std::string(300, 'a') << "\n";
  }
  std::string error;
  // The empty line counts as a text, so later lines keep their numbers, and the 300-character line
  // is cut rather than carried over into a fifth text.
  EXPECT_EQ(loadTexGenTexts(path.c_str(), &error), 4);
  EXPECT_STREQ(texGenText(0), "FIRST");
  EXPECT_STREQ(texGenText(1), "");
  EXPECT_STREQ(texGenText(2), "100% literal");
  EXPECT_EQ(std::string(texGenText(3)), std::string(255, 'a'));
  // Index 4 is one past the last text. A null result marks an index without a text, whereas the
  // empty line at index 1 gives an empty string.
  EXPECT_EQ(texGenText(4), nullptr);
  EXPECT_EQ(texGenText(-1), nullptr);
  EXPECT_EQ(loadTexGenTexts((path + ".missing").c_str(), &error), 0);
  EXPECT_NE(error.find("cannot open"), std::string::npos);
}

}  // namespace
