// The reload session driven directly: a small show is compiled and loaded, its source edited, and
// each edit must rebuild exactly its own items (the build counts say which), a fault must keep
// the show and name the place, a fix must clear the message. The watcher's clock is the test's
// own and the compile is waited for, so nothing depends on how fast the machine is.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/compile.h"
#include "compiler/show_diff.h"
#include "edit/reload_session.h"
#include "gpu/gl_extensions.h"
#include "mesh/model_tables.h"
#include "project/assets.h"
#include "project/build_counts.h"
#include "project/loader.h"
#include "project/tables.h"
#include "project/timeline.h"
#include "tests/audio/tiny_xm.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/scratch.h"
#include "texgen/texgen.h"

namespace fs = std::filesystem;

namespace {

const char* const kShow =
    "include: [models.yaml]\n"
    "music: song.xm\n"
    "textures:\n"
    "  - name: plain\n"
    "    size: 6\n"
    "    layers:\n"
    "      - {op: colour, target: 0, r: 1, g: 0, b: 0}\n"
    "  - name: cells\n"
    "    size: 6\n"
    "    layers:\n"
    "      - {op: cellular, target: 0, points: 12, seed: 0.3, scale: 2.5}\n"
    "scenes:\n"
    "  - name: s\n"
    "    objects:\n"
    "      - {model: ring, x: 1.5}\n"
    "    views:\n"
    "      - camera: {distance: 5}\n"
    "timeline:\n"
    "  - {type: scene, layer: 1, start: 0, end: 1.5s, scene: s}\n";

const char* const kModels =
    "models:\n"
    "  - name: ring\n"
    "    ops: [\"torus(0, 8, 6, 2, 0.5)\"]\n"
    "  - name: block\n"
    "    ops: [\"box(0, 1, 1, 1)\"]\n";

class ReloadSessionTest : public testing::Test {
 public:
  fs::path dir;
  std::string main;
  ReloadSession session;
  double now = 1000.0;
  int musicReloads = 0;
  std::string overlay;

  void write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
  void edit(const std::string& name, const std::string& from, const std::string& to) {
    std::ifstream in(dir / name);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    write(name, text);
  }

  void SetUp() override {
    if (!testgl::ensureContext(64, 64)) GTEST_SKIP() << "no GL context";
    ASSERT_EQ(loadGlExtensions(), 1);
    buildTexOpPrograms();
    dir = fs::path(testfs::scratchPath("reload_session"));
    fs::remove_all(dir);
    fs::create_directories(dir);
    write("show.yaml", kShow);
    write("models.yaml", kModels);
    ASSERT_TRUE(tinyxm::write((dir / "song.xm").string()));
    main = (dir / "show.yaml").string();

    // The first load, as an edit session's player makes it.
    const showc::CompiledShow show = showc::compileShow(main);
    showc::ShowSnapshot snap;
    std::string error;
    ASSERT_TRUE(showc::snapshotShow(show, snap, &error)) << error;
    std::vector<AssetData> assets;
    for (const auto& t : snap.textures) assets.push_back({t.fileName, t.bytes, t.picture});
    ASSERT_TRUE(remakeAllTextures(assets, &error)) << error;
    testing::internal::CaptureStdout();
    buildModels(ModelTableView{show.modelTable.data(), show.modelTable.size(), show.modelCount});
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(loadProjectStream(show.project.data(), show.project.size(), &error)) << error;

    ReloadHooks hooks;
    hooks.reloadMusic = [this](const showc::ShowSnapshot&, std::string*) { return ++musicReloads, true; };
    hooks.setMessage = [this](const std::string& m) { overlay = m; };
    ASSERT_TRUE(session.start(main, {}, show, hooks, &error)) << error;
  }

  // Frames until the edit just made is applied: the watcher's quiet time passes, the compile
  // runs to its end, the next frame applies it.
  void reload() {
    session.frame(now);
    session.frame(now + 50.0);
    ASSERT_TRUE(session.busy()) << "the edit was not seen";
    ASSERT_TRUE(session.waitForCompile(120000));
    testing::internal::CaptureStderr();
    session.frame(now + 51.0);
    stderrText = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(session.busy());
    now += 1000.0;
  }
  std::string stderrText;

  // Texture slots and models built between two counts.
  static std::string rebuilt(const BuildCounts& a, const BuildCounts& b) { return rebuiltBetween(a, b); }
};

TEST_F(ReloadSessionTest, EachEditRebuildsOnlyItsOwnItems) {
  struct Case {
    const char* what;
    std::function<void(ReloadSessionTest&)> edit;
    const char* rebuilt;
  };
  const Case cases[] = {
      {"a track value", [](ReloadSessionTest& t) { t.edit("show.yaml", "x: 1.5", "x: 2.5"); }, " project"},
      {"a clip's end", [](ReloadSessionTest& t) { t.edit("show.yaml", "end: 1.5s", "end: 1.25s"); }, " project"},
      {"a texture layer", [](ReloadSessionTest& t) { t.edit("show.yaml", "seed: 0.3", "seed: 0.5"); }, " texture1"},
      {"a model", [](ReloadSessionTest& t) { t.edit("models.yaml", "box(0, 1, 1, 1)", "box(0, 2, 1, 1)"); },
       " model1"},
      {"the texture list's order",
       [](ReloadSessionTest& t) {
         t.edit("show.yaml", "  - name: plain\n    size: 6\n    layers:\n      - {op: colour, target: 0, r: 1, g: 0, b: 0}\n", "");
         t.edit("show.yaml", "scale: 2.5}\n", "scale: 2.5}\n  - name: plain\n    size: 6\n    layers:\n      - {op: colour, target: 0, r: 1, g: 0, b: 0}\n");
       },
       " pass texture0 texture1"},
      {"the module",
       [](ReloadSessionTest& t) {
         std::vector<uint8_t> song = tinyxm::module();
         song[17] = 'T';
         std::ofstream(t.dir / "song.xm", std::ios::binary).write(reinterpret_cast<const char*>(song.data()), std::streamsize(song.size()));
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const BuildCounts before = buildCounts;
    const int music = musicReloads;
    c.edit(*this);
    reload();
    EXPECT_EQ(session.message(), "");
    EXPECT_EQ(rebuilt(before, buildCounts), c.rebuilt);
    EXPECT_EQ(musicReloads, music + (std::string(c.what) == "the module" ? 1 : 0));
  }
  EXPECT_EQ(session.goodReloads(), 6);
  // The first edit's track value is in the tables: x of object 0 is 2.5.
  EXPECT_EQ(project.objects[0][0].tracks[0].values[0], 2.5f);
}

TEST_F(ReloadSessionTest, AFaultKeepsTheShowAndAFixClearsTheMessage) {
  const BuildCounts before = buildCounts;
  const float x = project.objects[0][0].tracks[0].values[0];

  // A compile fault: nothing is applied, the message names the file and line.
  edit("show.yaml", "x: 1.5}", "x: [1.5}");
  reload();
  EXPECT_EQ(rebuilt(before, buildCounts), "");
  EXPECT_EQ(session.message().rfind(main + ":", 0), 0u) << session.message();
  EXPECT_EQ(overlay, session.message());
  EXPECT_NE(stderrText.find(session.message()), std::string::npos) << "also on stderr";
  EXPECT_EQ(project.objects[0][0].tracks[0].values[0], x);

  // Fixed: the message clears and the edit made meanwhile is applied.
  edit("show.yaml", "x: [1.5}", "x: 3}");
  reload();
  EXPECT_EQ(session.message(), "");
  EXPECT_EQ(overlay, "");
  EXPECT_EQ(project.objects[0][0].tracks[0].values[0], 3.0f);

  // A model that overflows the mesh buffers: the old model stays, the message names it.
  const GLuint list = modelList[1];
  const int32_t triangles = surfaceTriangles[1].triangleCount;
  const BuildCounts mid = buildCounts;
  edit("models.yaml", "box(0, 1, 1, 1)", "box(0, 1, 1, 1)\", \"repeatCopies(0, 20000, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0)");
  reload();
  EXPECT_NE(session.message().find("model 'block': mesh: model 1, record 2 (repeatCopies): more than 65536 vertices"),
            std::string::npos)
      << session.message();
  EXPECT_EQ(modelList[1], list);
  EXPECT_EQ(surfaceTriangles[1].triangleCount, triangles);
  EXPECT_EQ(rebuilt(mid, buildCounts), "");

  // The fix is compared with what is loaded (the old model), so it rebuilds nothing.
  edit("models.yaml", "\", \"repeatCopies(0, 20000, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0)", "");
  reload();
  EXPECT_EQ(session.message(), "");
  EXPECT_EQ(rebuilt(mid, buildCounts), "");
  EXPECT_EQ(session.failedReloads(), 2);
}

TEST_F(ReloadSessionTest, SavesByRenameAndNewIncludesAreSeen) {
  // An editor that writes a new file and renames it over the source.
  {
    std::ofstream(dir / ".show.yaml.swp") << kShow;
  }
  std::ifstream in(dir / ".show.yaml.swp");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  text.replace(text.find("x: 1.5"), 6, "x: 4.5");
  std::ofstream(dir / ".show.yaml.swp") << text;
  fs::rename(dir / ".show.yaml.swp", dir / "show.yaml");
  reload();
  EXPECT_EQ(session.message(), "");
  EXPECT_EQ(project.objects[0][0].tracks[0].values[0], 4.5f);

  // An include that does not exist yet: a fault, then its creation is seen and fixes it.
  edit("show.yaml", "include: [models.yaml]", "include: [models.yaml, more.yaml]");
  reload();
  EXPECT_NE(session.message().find("more.yaml"), std::string::npos) << session.message();
  write("more.yaml", "texts:\n  - {name: t, text: hi}\n");
  reload();
  EXPECT_EQ(session.message(), "");
  EXPECT_TRUE(session.lastChanges().texts);
}

}  // namespace
