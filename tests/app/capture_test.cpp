// Capture writer: numbered PNGs the right way up, videos with the music muxed in, and its
// errors. Frames are synthetic; the videos are checked with ffprobe and ffmpeg.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Frame k of noise (BGRA): an encoder cannot shrink it much, so its output grows with every frame.
std::vector<uint8_t> noiseFrame(int k, int w, int h) {
  std::vector<uint8_t> px(static_cast<size_t>(w * h * 4));
  uint32_t state = 2654435761u * static_cast<uint32_t>(k + 1);
  for (uint8_t& p : px) {
    state = state * 1664525u + 1013904223u;
    p = static_cast<uint8_t>(state >> 24);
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

// Video frames in a file, counted by decoding it; -1 when ffprobe cannot read it.
long videoFrames(const std::string& path) {
  const std::string out = run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                              "stream=nb_read_frames -of csv=p=0 '" + path + "' 2>/dev/null");
  return out.empty() ? -1 : std::strtol(out.c_str(), nullptr, 10);
}

// Names of the files in a folder, sorted.
std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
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
  // The extension picks the container whatever its case, and the container its codecs.
  const struct {
    const char* name;
    const char* video;  // ffprobe: codec_name,nb_read_frames
    const char* audio;  // ffprobe: codec_name,sample_rate,channels
    double audioToleranceS;  // AAC and Opus add encoder padding; FLAC is exact to the container's ms
  } cases[] = {{"out.mkv", "h264,10\n", "flac,44100,2\n", 0.0015},
               {"out.mp4", "h264,10\n", "aac,44100,2\n", 0.05},
               {"out.MOV", "h264,10\n", "aac,44100,2\n", 0.05},
               {"out.WebM", "vp9,10\n", "opus,48000,2\n", 0.05}};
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

    EXPECT_EQ(run("ffprobe -v error -count_frames -show_entries stream=codec_name,nb_read_frames "
                  "-select_streams v -of csv=p=0 '" + out + "'"),
              c.video);
    EXPECT_EQ(run("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels "
                  "-select_streams a -of csv=p=0 '" + out + "'"),
              c.audio);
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

std::string readFile(const std::string& path) {
  std::string bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
  }
  return bytes;
}

// The writer thread changes when the work is done, never what is written: the same frames give
// the same PNG files byte for byte, and the same video frames, with and without it. Frame names
// start at the first frame's number.
TEST_F(CaptureTest, WriterThreadWritesWhatThePlainOrderWrites) {
  const int w = 16, h = 12;
  for (const char* kind : {"frames", "clip.mkv"}) {
    SCOPED_TRACE(kind);
    std::string outputs[2];
    for (int overlap = 0; overlap < 2; ++overlap) {
      const std::string out = dir_ + "/" + std::to_string(overlap) + kind;
      CaptureSettings s = settings(out, w, h);
      s.overlap = overlap == 1;
      s.firstFrame = 40;
      s.modulePath.clear();
      s.lossless = true;
      CaptureWriter writer;
      std::string error;
      ASSERT_TRUE(writer.open(s, &error)) << error;
      for (int k = 0; k < 10; ++k) {
        const std::vector<uint8_t> frame = gradientFrame(k, w, h);
        ASSERT_TRUE(writer.writeFrame(frame.data(), w, h, &error)) << error;
      }
      ASSERT_TRUE(writer.finish(&error)) << error;
      EXPECT_EQ(writer.framesWritten(), 10);
      if (std::string(kind) == "frames") {
        EXPECT_TRUE(fs::exists(out + "/000040.png"));
        EXPECT_TRUE(fs::exists(out + "/000049.png"));
        EXPECT_FALSE(fs::exists(out + "/000000.png"));
        for (int k = 40; k < 50; ++k) outputs[overlap] += readFile(out + "/0000" + std::to_string(k) + ".png");
      } else {
        outputs[overlap] = run("ffmpeg -v error -i '" + out + "' -f rawvideo -pix_fmt bgra -");
      }
    }
    EXPECT_FALSE(outputs[0].empty());
    EXPECT_TRUE(outputs[0] == outputs[1]);
  }
}

// FFV1 keeps every pixel: the decoded frames are the frames written, the right way up, with
// the alpha byte dropped.
TEST_F(CaptureTest, LosslessVideoDecodesToTheFramesWritten) {
  const int w = 7, h = 5;  // odd sizes: no padding in lossless RGB
  const std::string out = dir_ + "/exact.mkv";
  CaptureSettings s = settings(out, w, h);
  s.lossless = true;
  CaptureWriter writer;
  std::string error;
  ASSERT_TRUE(writer.open(s, &error)) << error;
  std::string expected;
  for (int k = 0; k < 10; ++k) {
    const std::vector<uint8_t> frame = gradientFrame(k, w, h);
    ASSERT_TRUE(writer.writeFrame(frame.data(), w, h, &error)) << error;
    for (int y = h - 1; y >= 0; --y)
      for (int x = 0; x < w; ++x)
        for (int c : {2, 1, 0}) expected += static_cast<char>(frame[static_cast<size_t>((y * w + x) * 4 + c)]);
  }
  ASSERT_TRUE(writer.finish(&error)) << error;
  EXPECT_EQ(run("ffprobe -v error -select_streams v -show_entries stream=codec_name -of csv=p=0 '" + out + "'"), "ffv1\n");
  EXPECT_TRUE(run("ffmpeg -v error -i '" + out + "' -f rawvideo -pix_fmt rgb24 -") == expected);
  EXPECT_EQ(run("ffprobe -v error -select_streams a -show_entries stream=codec_name -of csv=p=0 '" + out + "'"), "flac\n");

  CaptureWriter mp4;
  s.out = dir_ + "/exact.mp4";
  EXPECT_FALSE(mp4.open(s, &error));
  EXPECT_EQ(error, "lossless capture writes FFV1, which needs a .mkv file, not " + s.out);
}

TEST(CaptureProgress, LineShowsFramesSpeedAndTimeLeft) {
  const struct {
    int64_t done, total;
    double fps;
    const char* line;
  } cases[] = {
      {120, 600, 48.0, "capture: frame 120/600  48.0 fps  0:10 left"},    // 480 / 48 = 10 s
      {0, 7200, 0.0, "capture: frame 0/7200  0.0 fps  0:00 left"},        // no speed yet
      {100, 10900, 60.0, "capture: frame 100/10900  60.0 fps  3:00 left"}, // 10800 / 60 = 180 s
      {50, 40, 12.5, "capture: frame 50/40  12.5 fps  0:00 left"},         // past the total
      {75, 0, 24.96, "capture: frame 75  25.0 fps"},                       // end clip decides
  };
  for (const auto& c : cases) {
    char line[160];
    const int n = formatProgress(line, sizeof line, c.done, c.total, c.fps);
    EXPECT_STREQ(line, c.line);
    EXPECT_EQ(n, static_cast<int>(std::strlen(c.line)));
  }
  char tiny[10];
  EXPECT_EQ(formatProgress(tiny, sizeof tiny, 1, 2, 3.0), 9);  // cut to fit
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

namespace {

// What the writer makes of a capture name: a folder, a video, or a refusal that names the
// extension and what would work.
TEST(CaptureNames, ContainersInAnyCaseFoldersOtherwiseAndUnknownExtensionsRefused) {
  const std::string existing = testfs::scratchPath("frames.avi");
  fs::create_directories(existing);
  const std::string hint = "; use a folder name for PNG frames, or .mp4/.mkv/.mov/.webm";
  const struct {
    std::string out;
    bool video;
    std::string problem;
  } cases[] = {
      {"out.mp4", true, ""},       {"OUT.MP4", true, ""},     {"a/b/clip.mkv", true, ""},
      {"clip.Mov", true, ""},      {"clip.webm", true, ""},   {"frames", false, ""},
      {"a.b/frames", false, ""},   {"frames.d/", false, ""},  {".hidden", false, ""},
      {existing, false, ""},  // a folder that exists is one whatever its name
      {"out.avi", false, "unknown capture format .avi" + hint},
      {"out.gif", false, "unknown capture format .gif" + hint},
      {"out.mp4.part", false, "unknown capture format .part" + hint},
      {"out.", false, "unknown capture format ." + hint},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(isVideoCapture(c.out), c.video);
    EXPECT_EQ(captureNameProblem(c.out), c.problem);
  }
  CaptureWriter writer;
  CaptureSettings settings;
  settings.out = testfs::scratchPath("clip.avi");
  settings.width = settings.height = 4;
  std::string error;
  EXPECT_FALSE(writer.open(settings, &error));
  EXPECT_EQ(error, "unknown capture format .avi" + hint);
  EXPECT_FALSE(fs::exists(settings.out));
}

}  // namespace

namespace {

// A write that fails part-way through a PNG (the file-size limit, a full device) leaves the
// frames before it complete, no partial file, and an error naming the frame and the fault.
TEST_F(CaptureTest, FailedPngWriteKeepsTheCompleteFramesAndNoPartOfTheLast) {
  const int w = 64, h = 64;
  const struct {
    const char* name;
    const char* fault;
  } cases[] = {{"file-size limit", "File too large"}, {"full device", "No space left on device"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir_ + "/" + c.name;
    CaptureWriter writer;
    std::string error;
    CaptureSettings plain = settings(out, w, h);
    plain.overlap = false;  // the failing frame's own write reports the fault (the thread's case follows)
    ASSERT_TRUE(writer.open(plain, &error)) << error;
    // Three flat frames compress to a few hundred bytes; the noise frame after them does not.
    for (int k = 0; k < 3; ++k) {
      const std::vector<uint8_t> frame = gradientFrame(k, w, h);
      ASSERT_TRUE(writer.writeFrame(frame.data(), w, h, &error)) << error;
    }
    const std::vector<uint8_t> noise = noiseFrame(3, w, h);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    if (std::string(c.name) == "file-size limit") {
      rlimit small = saved;
      small.rlim_cur = 4096;
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    } else {
      // The frame's temporary name leads to a device that is always full.
      fs::create_symlink("/dev/full", out + "/000003.png.part");
    }
    const bool wrote = writer.writeFrame(noise.data(), w, h, &error);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    EXPECT_FALSE(wrote);
    EXPECT_EQ(error, "cannot write " + out + "/000003.png: " + c.fault);
    EXPECT_FALSE(writer.writeFrame(noise.data(), w, h, &error));  // nothing more after a fault
    EXPECT_FALSE(writer.finish(&error));
    EXPECT_EQ(error, "cannot write " + out + "/000003.png: " + c.fault + "; " + out +
                         " holds the 3 complete frames before it");
    EXPECT_EQ(writer.framesKept(), 3);
    EXPECT_EQ(filesIn(out), (std::vector<std::string>{"000000.png", "000001.png", "000002.png"}));
    for (const std::string& name : filesIn(out)) {
      png_image image{};
      image.version = PNG_IMAGE_VERSION;
      const std::string path = out + "/" + name;
      ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << path;
      std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
      EXPECT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << path;
    }
  }
}

// The writer thread meets the fault after writeFrame has returned: it is reported by a later
// writeFrame or by finish, with the same message, and the same complete frames are kept.
TEST_F(CaptureTest, WriterThreadReportsAFailedPngWriteAndKeepsTheFramesBeforeIt) {
  const int w = 16, h = 16;
  const std::string out = dir_ + "/threaded";
  CaptureWriter writer;
  std::string error;
  ASSERT_TRUE(writer.open(settings(out, w, h), &error)) << error;
  fs::create_symlink("/dev/full", out + "/000003.png.part");
  bool refused = false;
  for (int k = 0; k < 8 && !refused; ++k) {
    const std::vector<uint8_t> frame = gradientFrame(k, w, h);
    refused = !writer.writeFrame(frame.data(), w, h, &error);
  }
  if (refused) {
    EXPECT_EQ(error, "cannot write " + out + "/000003.png: No space left on device");
  }
  EXPECT_FALSE(writer.finish(&error));
  EXPECT_EQ(error, "cannot write " + out + "/000003.png: No space left on device; " + out +
                       " holds the 3 complete frames before it");
  EXPECT_EQ(writer.framesKept(), 3);
  EXPECT_EQ(filesIn(out), (std::vector<std::string>{"000000.png", "000001.png", "000002.png"}));
}

// ffmpeg killed mid-capture: the frame that cannot be sent is an error, and finish keeps what
// the encoder had finished, playable, in OUT, and says how many frames that is.
TEST_F(CaptureTest, KilledEncoderLeavesThePartItFinished) {
  const int w = 160, h = 120;
  const std::string out = dir_ + "/killed.mp4";
  CaptureWriter writer;
  std::string error;
  ASSERT_TRUE(writer.open(settings(out, w, h), &error)) << error;
  // Noise until the encoder has written a good part of its output (no clock: its own file size).
  int k = 0;
  std::error_code ec;
  for (; k < 3000; ++k) {
    const std::vector<uint8_t> frame = noiseFrame(k, w, h);
    ASSERT_TRUE(writer.writeFrame(frame.data(), w, h, &error)) << error;
    if (fs::exists(out + ".video-part.mkv") && fs::file_size(out + ".video-part.mkv", ec) > 512 * 1024) break;
  }
  ASSERT_LT(k, 3000) << "the encoder wrote nothing";
  ASSERT_GT(writer.encoderPid(), 0);
  ASSERT_EQ(::kill(writer.encoderPid(), SIGKILL), 0);
  bool refused = false;
  const std::vector<uint8_t> frame = noiseFrame(0, w, h);
  for (int more = 0; more < 3000 && !refused; ++more) refused = !writer.writeFrame(frame.data(), w, h, &error);
  ASSERT_TRUE(refused) << "frames still taken after the encoder was killed";
  EXPECT_THAT(error, ::testing::StartsWith("ffmpeg stopped taking frames after "));

  EXPECT_FALSE(writer.finish(&error));
  EXPECT_THAT(error, ::testing::HasSubstr("(ffmpeg killed by signal 9)"));
  const int64_t kept = writer.framesKept();
  EXPECT_GT(kept, 0);
  EXPECT_LE(kept, writer.framesWritten());
  EXPECT_THAT(error, ::testing::EndsWith("; " + out + " holds the " + std::to_string(kept) +
                                          " frames the encoder finished (no sound)"));
  EXPECT_EQ(writer.keptPath(), out);
  EXPECT_EQ(videoFrames(out), kept);
  EXPECT_FALSE(fs::exists(out + ".video-part.mkv"));
}

// An encoder or muxer that fails or undercounts is never a success: its own words are in the
// error, and what was encoded stays.
TEST_F(CaptureTest, EncoderFaultsAreErrorsWithTheirMessage) {
  const std::string real = findOnPath("ffmpeg");
  ASSERT_FALSE(real.empty());
  const struct {
    const char* name;
    std::string script;    // the "ffmpeg" on the PATH
    std::string error;     // what finish says, after OUT's name
    bool partKept;         // the encoded video stays next to OUT
  } cases[] = {
      {"encoder on a full disk",
       "cat >/dev/null\necho 'Error writing trailer: No space left on device' >&2\nexit 1\n",
       "ffmpeg failed to encode OUT: exit status 1: Error writing trailer: No space left on device; "
       "the encoder wrote no frames",
       false},
      {"encoder that counts fewer frames",
       "cat >/dev/null\nprintf 'frame=7\\nprogress=end\\n' >&3\n",
       "ffmpeg encoded 7 of the 10 frames sent; the encoder wrote no frames", false},
      {"muxer on a full disk",
       "case \"$*\" in *pipe:0*) exec '" + real + "' \"$@\";; esac\n"
       "echo 'av_interleaved_write_frame(): No space left on device' >&2\nexit 1\n",
       "ffmpeg failed to write OUT: exit status 1: av_interleaved_write_frame(): No space left on "
       "device; the 10 encoded frames are kept in OUT.video-part.mkv",
       true},
  };
  const std::string bin = dir_ + "/fake-bin";
  fs::create_directories(bin);
  const char* saved = std::getenv("PATH");
  const std::string path = saved ? saved : "";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::FILE* f = std::fopen((bin + "/ffmpeg").c_str(), "w");
      ASSERT_TRUE(f);
      std::fprintf(f, "#!/bin/sh\n%s", c.script.c_str());
      std::fclose(f);
      fs::permissions(bin + "/ffmpeg", fs::perms::owner_all);
    }
    const std::string out = dir_ + "/fault.mkv";
    ::setenv("PATH", (bin + ":" + path).c_str(), 1);
    CaptureWriter writer;
    std::string error;
    const bool opened = writer.open(settings(out, 32, 24), &error);
    const std::vector<uint8_t> frame = redOverBlue(32, 24);
    bool wrote = opened;
    for (int k = 0; k < 10 && wrote; ++k) wrote = writer.writeFrame(frame.data(), 32, 24, &error);
    const bool finished = wrote && writer.finish(&error);
    ::setenv("PATH", path.c_str(), 1);
    ASSERT_TRUE(wrote) << error;
    EXPECT_FALSE(finished);
    std::string expected = c.error;
    for (size_t at; (at = expected.find("OUT")) != std::string::npos;) expected.replace(at, 3, out);
    EXPECT_EQ(error, expected);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(fs::exists(out + ".video-part.mkv"), c.partKept);
    if (c.partKept) {
      EXPECT_EQ(videoFrames(out + ".video-part.mkv"), 10);
    }
    EXPECT_FALSE(fs::exists(out + ".audio-part.wav"));
    fs::remove(out + ".video-part.mkv");
  }
}

}  // namespace
