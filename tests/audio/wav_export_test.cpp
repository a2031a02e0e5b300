// WAV export of the module's audio for captured videos.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/wav_export.h"
#include "tests/audio/tiny_xm.h"
#include "tests/support/scratch.h"

namespace {

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty vector, which
// the size checks then catch.
std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t le(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t v = 0;
  // The lowest byte comes first: 0x44, 0xAC gives 0xAC44 = 44100. The caller must keep at + bytes
  // within the buffer, and bytes at 4 or less.
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(b[at + static_cast<size_t>(i)]) << (8 * i);
  return v;
}

class WavExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testfs::scratchPath("wav");
    std::filesystem::create_directories(dir_);
    module_ = dir_ + "/tiny.xm";
    // A fatal failure in SetUp skips the test body, so no test runs without its module; TearDown
    // still removes the folder.
    ASSERT_TRUE(tinyxm::write(module_));
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
  std::string module_;
};

// The expected value is frames * 44100 / fps, rounded: 3 frames at 16 fps would give 8268 if the
// fraction were simply cut off.
TEST(AudioFramesForVideo, RoundsToTheNearestSampleFrame) {
  const struct {
    int64_t frames;
    int fps;
    int64_t expected;
  } cases[] = {
      {10, 30, 14700}, {1, 60, 735}, {0, 30, 0}, {1, 7, 6300},
      {1, 11, 4009},   // 4009.09
      {3, 16, 8269},   // 8268.75
      {1, 16, 2756},   // 2756.25
      {300, 24, 551250},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(audioFramesForVideo(c.frames, c.fps), c.expected) << c.frames << " at " << c.fps;
  }
}

TEST_F(WavExportTest, WritesAStereo16BitWavOfExactLength) {
  const std::string wav = dir_ + "/out.wav";
  std::string error;
  ASSERT_TRUE(exportWav(module_.c_str(), wav.c_str(), 0.0, 14700, &error)) << error;
  const std::vector<uint8_t> b = readFile(wav);
  // The header takes 44 bytes and a stereo frame of two 16-bit samples takes 4, so 14700 frames
  // add 58800.
  ASSERT_EQ(b.size(), 44u + 14700u * 4u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  // The RIFF size leaves out its own first 8 bytes, so the header counts as 44 - 8 = 36.
  EXPECT_EQ(le(b, 4, 4), 36u + 58800u);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(le(b, 16, 4), 16u);      // format chunk size
  EXPECT_EQ(le(b, 20, 2), 1u);       // PCM
  EXPECT_EQ(le(b, 22, 2), 2u);       // channels
  EXPECT_EQ(le(b, 24, 4), 44100u);
  EXPECT_EQ(le(b, 28, 4), 176400u);  // bytes per second
  EXPECT_EQ(le(b, 32, 2), 4u);       // block align
  EXPECT_EQ(le(b, 34, 2), 16u);      // bits per sample
  EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
  EXPECT_EQ(le(b, 40, 4), 58800u);
  // The note on the first row sounds.
  int peak = 0;
  for (size_t i = 44; i + 1 < b.size(); i += 2) {
    // The cast restores the sign, so 0xC000 becomes -16384. Holding it in an int lets -32768 be
    // negated without overflow.
    const int v = static_cast<int16_t>(le(b, i, 2));
    peak = std::max(peak, v < 0 ? -v : v);
  }
  EXPECT_GT(peak, 1000);
}

// Audio from 0.5 s is sample for sample the audio of a render from the top, 22050 frames in;
// beyond the song's end the module loops, so any length can be rendered.
TEST_F(WavExportTest, StartsOnTheExactSampleAndLoopsPastTheEnd) {
  const std::string whole = dir_ + "/whole.wav";
  const std::string tail = dir_ + "/tail.wav";
  std::string error;
  // Two passes of the 1.92 s song, about 169344 frames, so the second half has to come from
  // looping.
  const int64_t total = static_cast<int64_t>(2 * tinyxm::kSongSeconds * 44100);
  ASSERT_TRUE(exportWav(module_.c_str(), whole.c_str(), 0.0, total, &error)) << error;
  ASSERT_TRUE(exportWav(module_.c_str(), tail.c_str(), 0.5, 4410, &error)) << error;
  const std::vector<uint8_t> a = readFile(whole);
  const std::vector<uint8_t> b = readFile(tail);
  ASSERT_EQ(a.size(), 44u + static_cast<size_t>(total) * 4u);
  ASSERT_EQ(b.size(), 44u + 4410u * 4u);
  // The offset skips the header and 22050 frames of 4 bytes. 0.5 s lies inside row 4 (0.48 s to
  // 0.60 s), so a start moved to a row boundary would shift the samples.
  EXPECT_TRUE(std::equal(b.begin() + 44, b.end(), a.begin() + 44 + 22050 * 4));
  // The second time round the song starts with its note again.
  const size_t loop = 44 + static_cast<size_t>(tinyxm::kSongSeconds * 44100) * 4;
  // These 4000 bytes are 1000 frames, about 23 ms from the start of the second pass.
  EXPECT_FALSE(std::all_of(a.begin() + static_cast<long>(loop), a.begin() + static_cast<long>(loop) + 4000,
                           [](uint8_t v) { return v == 0; }));
}

TEST_F(WavExportTest, MissingModuleNamesTheFile) {
  std::string error;
  EXPECT_FALSE(exportWav((dir_ + "/none.xm").c_str(), (dir_ + "/x.wav").c_str(), 0.0, 100, &error));
  EXPECT_EQ(error, dir_ + "/none.xm: File not found");
  // A failed load must leave no output file behind, not even an empty one.
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/x.wav"));
}

}  // namespace
