// Capture writer: numbered PNGs the right way up, videos with the music muxed in, and its
// errors. Frames are synthetic; the videos are checked with ffprobe and ffmpeg.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/capture.h"
#include "tests/audio/tiny_xm.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

// Frame k as the player reads it back (BGRA, rows bottom-up): red = 20k, green = 60 * row counted
// from the bottom, blue = 40 * column, alpha 128.
std::vector<uint8_t> gradientFrame(int k, int w, int h) {
  std::vector<uint8_t> px(static_cast<size_t>(w * h * 4));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &px[static_cast<size_t>((y * w + x) * 4)];
      p[2] = static_cast<uint8_t>(20 * k);
      p[1] = static_cast<uint8_t>(60 * y);
      p[0] = static_cast<uint8_t>(40 * x);
      p[3] = 128;
    }
  }
  return px;
}

// A picture red in its upper half and blue in its lower half, BGRA, bottom-up.
std::vector<uint8_t> redOverBlue(int w, int h) {
  std::vector<uint8_t> px(static_cast<size_t>(w * h * 4));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &px[static_cast<size_t>((y * w + x) * 4)];
      const bool upper = y >= h / 2;  // bottom-up: high rows are the top of the picture
      p[2] = upper ? 255 : 0;
      p[1] = 0;
      p[0] = upper ? 0 : 255;
      p[3] = 255;
    }
  }
  return px;
}

std::string run(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testfs::scratchPath("capture");
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    module_ = dir_ + "/tiny.xm";
    ASSERT_TRUE(tinyxm::write(module_));
  }
  void TearDown() override { fs::remove_all(dir_); }

  CaptureSettings settings(const std::string& out, int w, int h) const {
    CaptureSettings s;
    s.out = out;
    s.width = w;
    s.height = h;
    s.fps = 30;
    s.totalFrames = 10;
    s.modulePath = module_;
    s.progress = false;
    return s;
  }
  std::string dir_;
  std::string module_;
};

TEST_F(CaptureTest, FolderGetsOnePngPerFrameTheRightWayUp) {
  const int w = 5, h = 3;
  const std::string out = dir_ + "/frames/run";  // made, with its parent
  CaptureWriter writer;
  std::string error;
  ASSERT_TRUE(writer.open(settings(out, w, h), &error)) << error;
  EXPECT_FALSE(writer.isVideo());
  for (int k = 0; k < 10; ++k) {
    const std::vector<uint8_t> frame = gradientFrame(k, w, h);
    ASSERT_TRUE(writer.writeFrame(frame.data(), w, h, &error)) << error;
  }
  ASSERT_TRUE(writer.finish(&error)) << error;
  EXPECT_EQ(writer.framesWritten(), 10);

  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  const std::vector<std::string> expected = {"000000.png", "000001.png", "000002.png", "000003.png",
                                             "000004.png", "000005.png", "000006.png", "000007.png",
                                             "000008.png", "000009.png"};
  EXPECT_EQ(names, expected);

  for (int k : {0, 9}) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    const std::string path = out + "/" + expected[static_cast<size_t>(k)];
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << path;
    EXPECT_EQ(image.width, static_cast<png_uint_32>(w));
    EXPECT_EQ(image.height, static_cast<png_uint_32>(h));
    EXPECT_EQ(image.format & PNG_FORMAT_FLAG_ALPHA, 0u);  // RGB: alpha is not part of the picture
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = &rgb[static_cast<size_t>((y * w + x) * 3)];
        EXPECT_EQ(p[0], 20 * k);
        EXPECT_EQ(p[1], 60 * (h - 1 - y)) << "picture row " << y;  // top row = last row read back
        EXPECT_EQ(p[2], 40 * x);
      }
    }
  }
}

// A video holds one video stream of N frames and one audio stream of N / fps seconds, the
// picture the right way up, and no part files are left next to it.
TEST_F(CaptureTest, VideoHasTheFramesAndTheMusic) {
  const struct {
    const char* name;
    double audioToleranceS;  // AAC adds encoder padding; FLAC is exact to the container's ms
  } cases[] = {{"out.mkv", 0.0015}, {"out.mp4", 0.05}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int w = 64, h = 48;
    const std::string out = dir_ + "/" + c.name;
    CaptureWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(settings(out, w, h), &error)) << error;
    EXPECT_TRUE(writer.isVideo());
    const std::vector<uint8_t> frame = redOverBlue(w, h);
    for (int k = 0; k < 10; ++k) ASSERT_TRUE(writer.writeFrame(frame.data(), w, h, &error)) << error;
    ASSERT_TRUE(writer.finish(&error)) << error;

    EXPECT_EQ(run("ffprobe -v error -count_frames -show_entries stream=codec_type,nb_read_frames "
                  "-select_streams v -of csv=p=0 '" + out + "'"),
              "video,10\n");
    EXPECT_EQ(run("ffprobe -v error -show_entries stream=codec_type,sample_rate,channels "
                  "-select_streams a -of csv=p=0 '" + out + "'"),
              "audio,44100,2\n");
    // Audio length: the end of its last packet.
    std::istringstream packets(run("ffprobe -v error -select_streams a -show_entries "
                                   "packet=pts_time,duration_time -of csv=p=0 '" + out + "'"));
    double end = 0.0;
    std::string line;
    while (std::getline(packets, line)) {
      double pts = 0, duration = 0;
      if (std::sscanf(line.c_str(), "%lf,%lf", &pts, &duration) == 2) end = std::max(end, pts + duration);
    }
    EXPECT_NEAR(end, 10.0 / 30.0, c.audioToleranceS);

    const std::string rgb = run("ffmpeg -v error -i '" + out + "' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
    ASSERT_EQ(rgb.size(), static_cast<size_t>(w * h * 3));
    const auto at = [&](int x, int y) { return reinterpret_cast<const uint8_t*>(rgb.data()) + (y * w + x) * 3; };
    EXPECT_GT(at(32, 4)[0], 200);  // top: red
    EXPECT_LT(at(32, 4)[2], 60);
    EXPECT_LT(at(32, 44)[0], 60);  // bottom: blue
    EXPECT_GT(at(32, 44)[2], 200);

    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir_)) left.push_back(e.path().filename().string());
    EXPECT_THAT(left, ::testing::Not(::testing::Contains(::testing::HasSubstr("part"))));
    fs::remove(out);
  }
}

TEST_F(CaptureTest, VideoWithoutFfmpegOnThePathIsAClearError) {
  const char* saved = std::getenv("PATH");
  const std::string path = saved ? saved : "";
  const std::string empty = dir_ + "/empty-bin";
  fs::create_directories(empty);
  ::setenv("PATH", empty.c_str(), 1);
  CaptureWriter writer;
  std::string error;
  const bool opened = writer.open(settings(dir_ + "/x.mp4", 8, 8), &error);
  ::setenv("PATH", path.c_str(), 1);
  EXPECT_FALSE(opened);
  EXPECT_THAT(error, ::testing::HasSubstr("ffmpeg was not found on the PATH"));
  EXPECT_THAT(error, ::testing::HasSubstr(dir_ + "/x.mp4"));
}

TEST_F(CaptureTest, FrameOfAnotherSizeIsRefused) {
  CaptureWriter writer;
  std::string error;
  ASSERT_TRUE(writer.open(settings(dir_ + "/f", 4, 4), &error)) << error;
  const std::vector<uint8_t> frame = gradientFrame(0, 4, 2);
  EXPECT_FALSE(writer.writeFrame(frame.data(), 4, 2, &error));
  EXPECT_EQ(error, "frame is 4x2, the capture was opened for 4x4");
  EXPECT_EQ(writer.framesWritten(), 0);
}

TEST_F(CaptureTest, FolderThatCannotBeMadeIsAnError) {
  const std::string file = dir_ + "/plain-file";
  std::fclose(std::fopen(file.c_str(), "w"));
  CaptureWriter writer;
  std::string error;
  EXPECT_FALSE(writer.open(settings(file + "/frames", 4, 4), &error));
  EXPECT_THAT(error, ::testing::StartsWith("cannot make the folder " + file + "/frames"));
}

}  // namespace
