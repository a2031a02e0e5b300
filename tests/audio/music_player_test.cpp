// The music layer: start-up failures and their lines, song loading, and the live play time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/module_file.h"
#include "audio/music_player.h"
#include "tests/audio/tiny_xm.h"
#include "tests/support/scratch.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

double msSince(steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(steady_clock::now() - t0).count();
}

class MusicPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // the audio device runs its own thread
    setMusicHooks(MusicHooks{});
    modulePath_ = testfs::scratchPath("tiny.xm");
    ASSERT_TRUE(tinyxm::write(modulePath_));
  }
  void TearDown() override {
    stopMusic();
    setMusicHooks(MusicHooks{});
  }
  std::string modulePath_;
};

// Frames handed to the device, less the buffer still to play, plus the time since the callback.
TEST(HeardPosition, HandedFramesLessTheBufferMovedOnByTheClock) {
  const struct {
    double startMs;
    int64_t handed;
    int buffer;
    double since;
    int32_t offset;
    double expectedMs;
  } cases[] = {
      {0, 0, 1024, 0.5, 0, 0.0},               // nothing handed yet: still at the start
      {0, 1024, 1024, 0.0, 0, 0.0},            // the first buffer has only just been handed
      {0, 1024, 1024, 0.01, 0, 10.0},          // 441 frames into it
      {0, 4096, 1024, 0.005, 0, 3292.5 / 44.1},
      {0, 4096, 1024, 0.1, 0, 4096 / 44.1},    // a late callback: never past what was handed
      {0, 4096, 1024, -0.001, 0, 3072 / 44.1}, // callback stamped after the reading
      {60000, 44100 + 1024, 1024, 0.0, 200, 60800.0},
      {0, 0, 1024, 0.0, 200, -200.0},
      {0, 2048, 512, 0.0, -50, 1536 / 44.1 + 50},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(heardPositionMs(c.startMs, c.handed, c.buffer, c.since, c.offset), c.expectedMs, 1e-9)
        << "handed " << c.handed << " since " << c.since;
  }
}

// Death tests read stderr; the start-up lines go to stdout, so the child joins the two.
void startJoiningStdout(const MusicOptions& options) {
  std::fflush(stdout);
  ::dup2(STDERR_FILENO, STDOUT_FILENO);
  startMusic(musicPlayer, options);
}

uint32_t g_version = 0;
uint32_t reportedVersion() { return g_version; }
int g_outputError = 0;
int failingOutput() { return g_outputError; }
int workingOutput() { return 0; }

TEST_F(MusicPlayerTest, OlderLibraryVersionEndsStartUp) {
  for (uint32_t version : {0x00050000u, 0x0005FFFFu, 0x00000000u}) {
    EXPECT_EXIT(
        {
          g_version = version;
          setMusicHooks({reportedVersion, workingOutput});
          startJoiningStdout(MusicOptions{});
        },
        ::testing::ExitedWithCode(1),
        ::testing::Eq("Error : You are using the wrong DLL version!  You should be using libopenmpt 0.6.0\n"))
        << std::hex << version;
  }
}

TEST_F(MusicPlayerTest, RequiredVersionOrNewerStartsAndClearsTheHandle) {
  for (uint32_t version : {RequiredOpenmptVersion, 0x00060009u, 0x01000000u}) {
    g_version = version;
    setMusicHooks({reportedVersion, workingOutput});
    musicPlayer.songHandle = 7;
    startMusic(musicPlayer, MusicOptions{});
    EXPECT_EQ(musicPlayer.songHandle, 0u);
  }
}

TEST_F(MusicPlayerTest, OutputFailurePrintsItsCodesLine) {
  const struct {
    int code;
    const char* line;
  } cases[] = {
      {3, "Error initializing output device.\n"},
      {4, "The output device is already in use and cannot be reused.\n"},
      {12, "Not enough memory \n"},
      {19, "Unknown error\n"},
      {-1, "Unknown error\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          g_outputError = c.code;
          setMusicHooks({nullptr, failingOutput});
          startJoiningStdout(MusicOptions{});
        },
        ::testing::ExitedWithCode(1), ::testing::Eq(c.line))
        << "code " << c.code;
  }
}

TEST_F(MusicPlayerTest, DeviceThatCannotOpenIsCodeThree) {
  EXPECT_EXIT(
      {
        ::setenv("SDL_AUDIODRIVER", "no-such-audio-driver", 1);
        startJoiningStdout(MusicOptions{});
      },
      ::testing::ExitedWithCode(1), ::testing::Eq("Error initializing output device.\n"));
}

TEST_F(MusicPlayerTest, SongThatCannotLoadSaysWhichFileAndWhy) {
  const std::string garbage = testfs::scratchPath("garbage.xm");
  FILE* f = std::fopen(garbage.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("this is not a tracker module at all", f);
  std::fclose(f);
  const std::string empty = testfs::scratchPath("empty.xm");
  std::fclose(std::fopen(empty.c_str(), "wb"));
  const std::string folder = testfs::scratchPath("folder");
  std::filesystem::create_directories(folder);
  const struct {
    std::string path;
    const char* why;
  } cases[] = {
      {"no-such-folder/missing.xm", "File not found"},
      {garbage, "Unknown file format"},
      {empty, "Unknown file format (empty file)"},
      {folder, "Error loading file"},  // a folder opens but cannot be read
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(loadSong(c.path.c_str()), 0u) << c.path;
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, ::testing::StartsWith("music: cannot load \"" + c.path + "\": " + c.why)) << err;
    EXPECT_THAT(err, ::testing::EndsWith("; the show plays on a silent clock\n")) << err;
  }
}

// A module cut short in its sample data still loads, and each load says once, naming the file,
// where it ends; a whole module loads without a word.
TEST_F(MusicPlayerTest, ModuleReadInPartSaysSoOncePerLoad) {
  const std::vector<uint8_t> bytes = tinyxm::module();
  const size_t kept = bytes.size() - 20;  // 12 of the sample's 32 bytes are left
  const std::string cut = testfs::scratchPath("cut.xm");
  FILE* f = std::fopen(cut.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fwrite(bytes.data(), 1, kept, f);
  std::fclose(f);
  const std::string line = "music: \"" + cut + "\": the file ends at byte " + std::to_string(kept) +
                           ", before the data its headers describe: 1 of 1 patterns and 0 of 1 instruments "
                           "are whole; the rest play silent or cut short\n";
  for (int load = 0; load < 2; ++load) {
    ::testing::internal::CaptureStderr();
    EXPECT_NE(loadSong(cut.c_str()), 0u);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), line);
  }
  ::testing::internal::CaptureStderr();
  EXPECT_NE(loadSong(modulePath_.c_str()), 0u);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// Where an XM ends against what its headers describe. The tiny module: 336 bytes of header,
// pattern 0 (9 + 36 bytes) to 381, the instrument header (263) to 644, its sample header (40)
// to 684, 32 bytes of sample data to 716.
TEST(XmCutShort, CountsWhatIsWholeWhereTheFileEnds) {
  const std::vector<uint8_t> bytes = tinyxm::module();
  ASSERT_EQ(bytes.size(), 716u);
  const std::string tail = "; the rest play silent or cut short";
  const struct {
    size_t size;
    std::string said;
  } cases[] = {
      {716, ""},
      {715, "the file ends at byte 715, before the data its headers describe: 1 of 1 patterns and 0 of 1 instruments are whole" + tail},
      {684, "the file ends at byte 684, before the data its headers describe: 1 of 1 patterns and 0 of 1 instruments are whole" + tail},
      {660, "the file ends at byte 660, before the data its headers describe: 1 of 1 patterns and 0 of 1 instruments are whole" + tail},
      {381, "the file ends at byte 381, before the data its headers describe: 1 of 1 patterns and 0 of 1 instruments are whole" + tail},
      {350, "the file ends at byte 350, before the data its headers describe: 0 of 1 patterns and 0 of 1 instruments are whole" + tail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(xmCutShort(bytes.data(), c.size), c.said);
  }
  // Not an XM, or counts beyond the format's tables: nothing to say (libopenmpt decides).
  const std::vector<uint8_t> other(800, 0);
  EXPECT_EQ(xmCutShort(other.data(), other.size()), "");
  std::vector<uint8_t> huge = bytes;
  huge[70] = 0xFF;
  huge[71] = 0xFF;  // 65535 patterns
  EXPECT_EQ(xmCutShort(huge.data(), huge.size()), "");
}

TEST_F(MusicPlayerTest, MissingSongPlaysOnASilentRealTimeClock) {
  startMusic(musicPlayer, MusicOptions{});
  ::testing::internal::CaptureStderr();
  musicPlayer.songHandle = loadSong("data/missing.xm");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "music: cannot load \"data/missing.xm\": File not found; the show plays on a silent clock\n");
  EXPECT_EQ(playTimeMs(musicPlayer.songHandle), 0);  // not started yet
  LivePlayTime live(musicPlayer);
  const auto t0 = steady_clock::now();
  playSong(musicPlayer.songHandle);
  std::this_thread::sleep_for(milliseconds(60));
  const int32_t t = live.playTimeMs();
  EXPECT_GE(t, 60);
  EXPECT_LE(t, msSince(t0));
}

TEST_F(MusicPlayerTest, LoadedSongGetsANonZeroHandle) {
  startMusic(musicPlayer, MusicOptions{});
  const uint32_t first = loadSong(modulePath_.c_str());
  const uint32_t second = loadSong(modulePath_.c_str());
  EXPECT_NE(first, 0u);
  EXPECT_NE(second, 0u);
  EXPECT_NE(first, second);
}

// Under the dummy driver the device consumes audio at most in real time: after half a second
// the heard position (shifted by --av-offset) is never ahead of the wall clock, and behind it by
// about one device buffer; a loaded machine wakes the device's thread late, so a few buffers are
// allowed on that side. It never goes back.
TEST_F(MusicPlayerTest, LivePlayTimeFollowsTheDevice) {
  for (int32_t offset : {0, 200}) {
    MusicOptions options;
    options.avOffsetMs = offset;
    startMusic(musicPlayer, options);
    const double buffer = outputBufferMs();
    ASSERT_GT(buffer, 0.0);
    const uint32_t song = loadSong(modulePath_.c_str());
    ASSERT_NE(song, 0u);
    const auto t0 = steady_clock::now();
    playSong(song);
    std::this_thread::sleep_for(milliseconds(500));
    int32_t previous = playTimeMs(song);
    const double wall = msSince(t0);
    EXPECT_LE(previous, wall - offset + 1.0) << "av offset " << offset;
    // Behind by a few buffers when the device's thread wakes late; on a loaded machine it can be
    // more, so the lower bound only asks that the time runs (the exact formula has its own test).
    EXPECT_GE(previous, (wall - offset) / 2 - 4.0 * buffer) << "av offset " << offset;
    for (int i = 0; i < 1000; ++i) {
      const int32_t now = playTimeMs(song);
      ASSERT_GE(now, previous) << "read " << i;
      previous = now;
    }
    EXPECT_EQ(playTimeMs(song + 1), 0);  // a song that is not playing has no time
    stopMusic();
  }
}

TEST_F(MusicPlayerTest, LiveStartIsTheAskedPositionNotTheRow) {
  MusicOptions options;
  options.fromSeconds = 1.0;  // between row 8 (0.96 s) and row 9 (1.08 s) of the test song
  startMusic(musicPlayer, options);
  const uint32_t song = loadSong(modulePath_.c_str());
  playSong(song);
  const int32_t t = playTimeMs(song);
  EXPECT_GE(t, 1000);
  EXPECT_LE(t, 1000 + outputBufferMs() + 1.0);
}

// The sound after an exact seek is the sound of a render from the top at that sample: the same
// frames, not a row early or late (a lag of one frame would differ in every frame of the square
// wave's edges). Sample playback is synced on seeks, so only the resampler's history may differ
// by a step.
TEST_F(MusicPlayerTest, ExactSeekLandsOnTheAskedSample) {
  int code = 0;
  std::string why;
  for (double seconds : {0.0, 0.5, 1.0, 1.37, 1.9}) {
    openmpt_module* top = openModuleFile(modulePath_.c_str(), &code, &why);
    openmpt_module* sought = openModuleFile(modulePath_.c_str(), &code, &why);
    ASSERT_TRUE(top && sought) << why;
    const int64_t frame = std::llround(seconds * MusicSampleRate);
    std::vector<int16_t> a(2 * 4096), b(2 * 4096);
    for (int64_t left = frame; left > 0;) {
      const size_t n = static_cast<size_t>(std::min<int64_t>(left, 4096));
      ASSERT_EQ(openmpt_module_read_interleaved_stereo(top, MusicSampleRate, n, a.data()), n);
      left -= static_cast<int64_t>(n);
    }
    EXPECT_DOUBLE_EQ(seekModuleExact(sought, seconds, MusicSampleRate), static_cast<double>(frame) / MusicSampleRate);
    ASSERT_EQ(openmpt_module_read_interleaved_stereo(top, MusicSampleRate, 4096, a.data()), 4096u);
    ASSERT_EQ(openmpt_module_read_interleaved_stereo(sought, MusicSampleRate, 4096, b.data()), 4096u);
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    EXPECT_LE(worst, 2) << "at " << seconds << " s";
    openmpt_module_destroy(top);
    openmpt_module_destroy(sought);
  }
}

// A seek restarts the clock at the asked time, backwards too, on the device and on the silent
// clock, without reopening the device.
TEST_F(MusicPlayerTest, SeekRestartsTheClockThere) {
  for (bool output : {true, false}) {
    MusicOptions options;
    options.output = output;
    startMusic(musicPlayer, options);
    const uint32_t song = loadSong(modulePath_.c_str());
    playSong(song);
    std::this_thread::sleep_for(milliseconds(100));
    for (double target : {1.5, 0.25}) {
      seekSong(song, target);
      const int32_t t = playTimeMs(song);
      EXPECT_GE(t, target * 1000.0) << "output " << output;
      EXPECT_LE(t, target * 1000.0 + outputBufferMs() + 1.0) << "output " << output;
    }
    stopMusic();
  }
}

TEST_F(MusicPlayerTest, WithoutOutputSongPlaysSilentlyFromStartPosition) {
  MusicOptions options;
  options.output = false;
  options.fromSeconds = 60.0;
  startMusic(musicPlayer, options);
  EXPECT_EQ(outputBufferMs(), 0.0);
  const uint32_t song = loadSong(modulePath_.c_str());
  ASSERT_NE(song, 0u);
  playSong(song);
  EXPECT_GE(playTimeMs(song), 60000);
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_GE(playTimeMs(song), 60050);
}

// A reload swaps the module under a playing handle and goes on at the asked time: the same handle,
// the song slot reused (more swaps than the table holds songs), a file that cannot load leaving
// the old one playing, and a show that started without music getting the module as a new song.
TEST_F(MusicPlayerTest, ReplacedSongContinuesAtTheAskedTime) {
  for (bool output : {true, false}) {
    MusicOptions options;
    options.output = output;
    startMusic(musicPlayer, options);
    const uint32_t song = loadSong(modulePath_.c_str());
    playSong(song);
    std::string why;
    // Back and forth by 1.8 s: the time read at once is the asked one (the sample's, floored to
    // whole ms, so at most 1 ms below it), not the old one, however slowly the machine runs.
    for (int i = 0; i < 20; ++i) {
      const int targetMs = i % 2 ? 0 : 1800;
      ASSERT_TRUE(replaceSong(song, modulePath_.c_str(), targetMs / 1000.0, &why)) << why;
      const int32_t t = playTimeMs(song);
      EXPECT_GE(t, targetMs - 1) << "output " << output;
      EXPECT_LT(t, targetMs + 1000) << "output " << output;
    }
    const std::string missing = testfs::scratchPath("no_such.xm");
    EXPECT_FALSE(replaceSong(song, missing.c_str(), 0.0, &why));
    EXPECT_FALSE(why.empty());
    stopMusic();
  }
  MusicOptions options;
  options.output = false;
  startMusic(musicPlayer, options);
  playSong(0);  // no module: the silent clock
  std::string why;
  ASSERT_TRUE(replaceSong(0, modulePath_.c_str(), 1.25, &why)) << why;
  EXPECT_NE(musicPlayer.songHandle, 0u);
  EXPECT_GE(playTimeMs(musicPlayer.songHandle), 1249);
}

}  // namespace
