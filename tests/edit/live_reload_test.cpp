// Live reload in the running player: a small show compiled from a source the test writes into its
// scratch folder, paused so every frame is drawn at one time, then edited on disk. Frames are
// drawn until the reload has been applied (or a generous wall-clock bound passes), so a slow
// machine only takes longer. The build counts say which items each reload made.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/frame_driver.h"
#include "app/live_reload.h"
#include "app/options.h"
#include "app/player.h"
#include "app/render_window.h"
#include "app/source_show.h"
#include "audio/music_player.h"
#include "base/shared_state.h"
#include "edit/overlay.h"
#include "edit/reload_session.h"
#include "edit/session.h"
#include "platform/platform.h"
#include "project/build_counts.h"
#include "tests/audio/tiny_xm.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/scratch.h"

namespace fs = std::filesystem;

namespace {

constexpr int kW = 160, kH = 120;

// After a good reload the message holds no fault: empty, or the compile's first warning (the tiny
// module ends long before the show) in the plain colour.
bool noFault(const edit::Session& s) { return !s.messageWarning && (s.message.empty() || s.message.find(": warning: ") != std::string::npos); }

// A backdrop painted with texture "paint" (slot 1) over a clear colour, a ring (model 1) in front;
// slot 0 and model 0 are there to show that they are left alone. The tiny module loops.
const char* const kShow = R"yaml(music: tiny.xm
textures:
  - name: other
    size: 5
    layers:
      - {op: colour, target: 0, r: 0, g: 0, b: 1}
  - name: paint
    size: 6
    layers:
      - {op: colour, target: 0, r: 0.2, g: 0.8, b: 0.2}
models:
  - name: spare
    ops: ["box(0, 1, 1, 1)"]
  - name: ring
    ops: ["torus(0, 32, 16, 3, 0.8)", "projectUV(0, 1)"]
scenes:
  - name: s
    objects:
      - {name: back, kind: backdrop, lighting: off, depthTest: off, passes: [{mode: texture, texture: paint}], r: 1, g: 1, b: 1}
      - {name: ring, model: ring, r: 0.9, g: 0.3, b: 0.1}
    views:
      - {name: front, camera: {distance: 12}, light: {z: 10, y: 5}}
timeline:
  - {type: clear, layer: 0, start: 0, end: 100s, mode: all, colour: [0.1, 0.1, 0.1]}
  - {type: scene, layer: 1, start: 0, end: 100s, scene: s, view: front}
  - {type: end, layer: 9, start: 100s, end: 101s}
)yaml";

std::string g_dir;

void writeText(const std::string& name, const std::string& text) { std::ofstream(g_dir + "/" + name) << text; }
std::string readText(const std::string& name) {
  std::ifstream in(g_dir + "/" + name);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
void edit(const std::string& from, const std::string& to) {
  std::string text = readText("show.yaml");
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  writeText("show.yaml", text);
}

// A module of `rows` rows (the tiny one has 16: 1.92 s), so a test can make the music shorter.
std::vector<uint8_t> moduleOfRows(int rows) {
  std::vector<uint8_t> m = tinyxm::module();
  const size_t pattern = 60 + 276;  // the pattern header follows the song header
  const size_t cells = pattern + 9;
  m[pattern + 5] = static_cast<uint8_t>(rows);
  const size_t bytes = 6 + 2 * static_cast<size_t>(rows - 1);  // row 0 holds the note, the rest is empty
  const size_t had = m[pattern + 7] | m[pattern + 8] << 8;
  m[pattern + 7] = static_cast<uint8_t>(bytes);
  m[pattern + 8] = 0;
  m.erase(m.begin() + static_cast<std::ptrdiff_t>(cells + bytes), m.begin() + static_cast<std::ptrdiff_t>(cells + had));
  return m;
}
void writeModule(const std::vector<uint8_t>& m) {
  std::ofstream(g_dir + "/tiny.xm", std::ios::binary).write(reinterpret_cast<const char*>(m.data()), std::streamsize(m.size()));
}

// One frame; its pixels (RGBA, bottom row first) before they are presented.
std::vector<unsigned char> frame() {
  frameDriver();
  std::vector<unsigned char> px = testgl::readPixels(0, 0, kW, kH);
  platform::swapBuffers();
  return px;
}

class LiveReload : public testing::Test {
 protected:
  void SetUp() override {
    g_dir = testfs::scratchPath("live-reload-show");
    fs::create_directories(g_dir);
    writeText("show.yaml", kShow);
    ASSERT_TRUE(tinyxm::write(g_dir + "/tiny.xm"));
    std::vector<std::string> args = {"kelvorama", "--edit", g_dir, "--resolution", "160x120", "--mute"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    static Options options;
    std::string error;
    ASSERT_TRUE(parseOptions(static_cast<int>(argv.size()), argv.data(), options, &error)) << error;
    showc::CompiledShow show;
    ASSERT_TRUE(compileSourceShow(g_dir, show, &error)) << error;
    setSourceShow(std::move(show));
    displayMode.width = kW;
    displayMode.height = kH;
    ASSERT_TRUE(preparePlayer(options, &error)) << error;
    configureShow(options);
    if (!testgl::ensureContext(kW, kH)) GTEST_SKIP() << "no GL context";
    reshape(kW, kH);
    applyFixedGlState();
    initialiseGlResources();
    edit::session().overlay.visible = false;  // the pictures compared are the show's own
    frame();  // the load; the session starts with the next frame
    frame();
    ASSERT_NE(liveReloadSession(), nullptr) << edit::session().message;
    // Paused at 0.5 s: every frame is then drawn at the same time.
    edit::Session& s = edit::session();
    s.transport.seekTo(500);
    s.transport.togglePause();
    frame();
    before = frame();
  }

  // Frames until the session has applied one more reload, good or not.
  void framesUntilReloaded() {
    ReloadSession& r = *liveReloadSession();
    const int seen = r.goodReloads() + r.failedReloads();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (r.goodReloads() + r.failedReloads() == seen) {
      ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the edit was not applied";
      frame();
      r.waitForCompile(100);
    }
    after = frame();
  }

  static std::string rebuilt(const BuildCounts& before) { return rebuiltBetween(before, buildCounts); }

  std::vector<unsigned char> before, after;
};

TEST_F(LiveReload, ATrackEditShowsInTheFramesAfterIt) {
  const BuildCounts counts = buildCounts;
  edit("r: 0.9, g: 0.3, b: 0.1", "r: 0.1, g: 0.3, b: 0.9");
  framesUntilReloaded();
  EXPECT_TRUE(noFault(edit::session())) << edit::session().message;
  EXPECT_EQ(rebuilt(counts), " project") << "no texture or model work";
  EXPECT_NE(after, before) << "the ring's new colour";
  EXPECT_EQ(edit::session().transport.playTimeMs(), 500) << "the play time stays; paused stays paused";
  EXPECT_TRUE(edit::session().transport.paused());
  EXPECT_EQ(frame(), after) << "and stays";
}

TEST_F(LiveReload, ATextureLayerRegeneratesOnlyItsSlot) {
  const BuildCounts counts = buildCounts;
  edit("r: 0.2, g: 0.8, b: 0.2", "r: 0.8, g: 0.2, b: 0.2");
  framesUntilReloaded();
  EXPECT_EQ(rebuilt(counts), " texture1");
  EXPECT_NE(after, before);
}

TEST_F(LiveReload, AModelEditRebuildsOnlyThatModel) {
  const BuildCounts counts = buildCounts;
  edit("torus(0, 32, 16, 3, 0.8)", "torus(0, 32, 16, 3, 1.2)");
  framesUntilReloaded();
  EXPECT_EQ(rebuilt(counts), " model1");
  EXPECT_NE(after, before) << "a fatter ring";
}

TEST_F(LiveReload, ABrokenEditKeepsThePictureAndAFixClearsTheMessage) {
  edit::Session& s = edit::session();
  s.overlay.visible = true;
  const std::vector<unsigned char> shown = frame();
  const edit::PixelRect panelBefore = s.overlay.panel();
  const BuildCounts counts = buildCounts;
  edit("    objects:\n", "    objects: [\n");
  testing::internal::CaptureStderr();
  framesUntilReloaded();
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string where = g_dir + "/show.yaml:";
  EXPECT_EQ(s.message.rfind(where, 0), 0u) << s.message;
  EXPECT_TRUE(s.messageWarning);
  EXPECT_NE(err.find(s.message), std::string::npos) << "on stderr too";
  EXPECT_EQ(rebuilt(counts), "");

  // Outside the overlay (as wide as its longest line, before and after) the picture is the one
  // before; the overlay's last line is in orange.
  const edit::PixelRect panel = s.overlay.panel();
  auto within = [](const edit::PixelRect& r, int x, int y) {
    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
  };
  int changedOutside = 0, orange = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const size_t i = (static_cast<size_t>(y) * kW + x) * 4;
      const bool inside = within(panel, x, y) || within(panelBefore, x, y);
      if (!inside && (after[i] != shown[i] || after[i + 1] != shown[i + 1] || after[i + 2] != shown[i + 2])) ++changedOutside;
      if (within(panel, x, y) && after[i] > 200 && after[i + 1] > 100 && after[i + 1] < 180 && after[i + 2] < 90) ++orange;
    }
  EXPECT_EQ(changedOutside, 0);
  EXPECT_GT(orange, 0) << "the message in the warning colour";

  const std::string fault = s.message;
  edit("    objects: [\n", "    objects:\n");
  framesUntilReloaded();
  EXPECT_TRUE(noFault(s)) << s.message;
  EXPECT_NE(s.message, fault);
}

TEST_F(LiveReload, AChangedModuleContinuesAtTheSamePlayTime) {
  edit::Session& s = edit::session();
  const BuildCounts counts = buildCounts;
  std::vector<uint8_t> song = tinyxm::module();
  song[17] = 'T';  // the title: another module of the same length
  writeModule(song);
  framesUntilReloaded();
  EXPECT_TRUE(noFault(s)) << s.message;
  EXPECT_EQ(rebuilt(counts), "") << "only the music";
  EXPECT_EQ(s.transport.playTimeMs(), 500);
  EXPECT_TRUE(s.transport.paused());
  EXPECT_EQ(after, before);

  // A module that became shorter than the playhead starts again at 0.
  s.transport.seekTo(1500);
  frame();
  writeModule(moduleOfRows(8));  // 0.96 s
  framesUntilReloaded();
  EXPECT_TRUE(noFault(s)) << s.message;
  EXPECT_EQ(s.transport.playTimeMs(), 0);
}

TEST_F(LiveReload, ASaveByRenameIsSeen) {
  std::string text = readText("show.yaml");
  text.replace(text.find("r: 0.9, g: 0.3"), 14, "r: 0.2, g: 0.9");
  std::ofstream(g_dir + "/.show.yaml.new") << text;
  fs::rename(g_dir + "/.show.yaml.new", g_dir + "/show.yaml");
  framesUntilReloaded();
  EXPECT_TRUE(noFault(edit::session())) << edit::session().message;
  EXPECT_NE(after, before);
}

}  // namespace
