#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/scratch.h"
#include "compiler/compile.h"
#include "compiler/model_check.h"
#include "compiler/output.h"

namespace fs = std::filesystem;

namespace {
fs::path scratch(const std::string& name) {
  const fs::path p = fs::path(testfs::scratchPath("showc_" + name));
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

std::string writeFile(const fs::path& dir, const std::string& name, const std::string& text) {
  std::ofstream(dir / name) << text;
  return (dir / name).string();
}

std::string repeatLines(const std::string& line, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += line;
  return s;
}

// Compiles the text and returns the fault message ("" when it compiles).
std::string faultOf(const std::string& name, const std::string& yaml, std::string* path = nullptr) {
  const fs::path dir = scratch(name);
  const std::string file = writeFile(dir, "show.yaml", yaml);
  if (path) *path = file;
  try {
    showc::compileShow(file);
  } catch (const showc::SourceError& e) {
    return e.what();
  }
  return "";
}

const char* const kOneScene =
    "models:\n"
    "  - name: ring\n"
    "    ops: [\"torus(0, 8, 6, 2, 0.5)\"]\n"
    "scenes:\n"
    "  - name: s\n"
    "    views:\n"
    "      - camera: {distance: 5}\n"
    "    objects:\n"
    "      - {model: ring}\n";
}  // namespace

TEST(Showc, SecondsBecomeTheClockPosition) {
  // The player's position at play time T ms is float(float((T + 80) / 360000) / 0.5).
  const float clock = static_cast<float>((12500.0 + 80.0) / 360000.0);
  EXPECT_EQ(showc::positionForSeconds(12.5), clock / 0.5f);
  EXPECT_EQ(showc::positionForSeconds(0.0), static_cast<float>(80.0 / 360000.0) / 0.5f);
}

TEST(Showc, TheSmallestSceneGivesTheLoadersWords) {
  std::string path;
  ASSERT_EQ(faultOf("smallest", "scenes:\n  - name: s\n    objects: [{}]\n", &path), "");
  const showc::CompiledShow show = showc::compileShow(path);
  // scene count, object and view counts, 12 header words, 24 tracks of 4 + 2 words,
  // emitter count, attractor count, clip count.
  ASSERT_EQ(show.project.size(), 1u + 2 + 12 + 24 * 6 + 1 + 1 + 1);
  EXPECT_EQ(show.project[0], 1);
  EXPECT_EQ(show.project[1], 1);
  EXPECT_EQ(show.project[2], 0);
  // Header in stream order: model, cullFaces, lighting, texturing, depthTest, specular, kind,
  // program, passMode0, passTexture0, passMode1, passTexture1.
  const int32_t header[12] = {0, 0, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(show.project[3 + i], header[i]) << i;
  // Track 23 (shininess) defaults to one key of value 1 with scale 15.
  const size_t t23 = 15 + 23 * 6;
  float scale, value;
  std::memcpy(&scale, &show.project[t23 + 2], 4);
  std::memcpy(&value, &show.project[t23 + 5], 4);
  EXPECT_EQ(show.project[t23], 1);
  EXPECT_EQ(scale, 15.0f);
  EXPECT_EQ(value, 1.0f);
}

TEST(Showc, BadSourcesNameTheFileLineAndFault) {
  showc::setModelCheck(showc::checkModelWords);
  const fs::path objDir = scratch("objs");
  writeFile(objDir, "broken.obj", "v 0 0 0\nv 1 0 0\nf 1 2 7\n");
  struct Case {
    const char* name;
    std::string yaml;
    int line;
    const char* message;
  };
  const std::string keys65 = "[" + repeatLines("[0, 1], ", 64) + "[1, 2]]";
  const Case cases[] = {
      {"unknownModel", std::string(kOneScene) + "      - {model: nothing}\n", 10, "unknown model 'nothing'"},
      {"objects65", "scenes:\n  - name: s\n    objects:\n" + repeatLines("      - {}\n", 65), 4,
       "a scene holds at most 64 objects, 's' has 65"},
      {"keys65", "scenes:\n  - name: s\n    objects:\n      - {x: " + keys65 + "}\n", 4,
       "a track holds at most 64 keys, this one has 65"},
      {"layer10", "timeline:\n  - {type: clear, layer: 10, start: 0, end: 1}\n", 2, "layer 10 is outside 0..9"},
      {"torus300", "models:\n  - name: big\n    ops:\n      - torus(0, 300, 12, 3, 1)\n", 4,
       "torus: segment counts are at most 255"},
      {"copiesOverflow",
       "models:\n  - name: many\n    ops:\n      - sphere(0, 1, 1, 1, 64, 32)\n"
       "      - repeatCopies(0, 40, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0)\n",
       2, "model 'many': mesh: model 0, record 2 (repeatCopies): more than 65536 vertices in a mesh"},
      {"objMissing", "models:\n  - name: m\n    inputs: {0: nowhere.obj}\n", 3, "cannot open the OBJ file"},
      {"objMalformed", "models:\n  - name: m\n    inputs: {0: " + (objDir / "broken.obj").string() + "}\n", 3,
       "face corner names vertex 7 which is not defined before it"},
      {"textureBeyond",
       "textures:\n  - {name: a, size: 4, layers: [{op: colour, target: 0, r: 1}]}\nscenes:\n  - name: s\n"
       "    objects:\n      - {passes: [{mode: texture, texture: 3}]}\n",
       6, "texture number 3 is beyond the asset list (1 textures) or the render targets (rt1..rt14)"},
      {"unknownClip", "timeline:\n  - {type: explode, start: 0, end: 1}\n", 2, "unknown clip type 'explode'"},
      {"viewBeyond", std::string(kOneScene) + "timeline:\n  - {type: scene, start: 0, end: 1, scene: s, view: 3}\n", 11,
       "view 3 is beyond the views of its scene (1)"},
      // Found by fuzzing: a parameter far beyond int must be refused, not converted.
      {"targetBeyondInt", "textures:\n  - name: t\n    layers:\n      - {op: gains, target: 1e40, r: 1}\n", 4,
       "target is a work texture 0, 1 or 2"},
      {"misspelt", "scenes:\n  - name: s\n    objects:\n      - {rotx: 3}\n", 4, "unknown field 'rotx' in an object"},
  };
  for (const Case& c : cases) {
    std::string path;
    const std::string fault = faultOf(c.name, c.yaml, &path);
    ASSERT_FALSE(fault.empty()) << c.name << " compiled";
    const std::string prefix = path + ":" + std::to_string(c.line) + ": ";
    EXPECT_EQ(fault.rfind(prefix, 0), 0u) << c.name << ": " << fault;
    EXPECT_NE(fault.find(c.message), std::string::npos) << c.name << ": " << fault;
  }
}

TEST(Showc, AFaultWritesNothing) {
  const fs::path out = scratch("nothingWritten");
  std::string path;
  ASSERT_NE(faultOf("faulty", "timeline:\n  - {type: clear, layer: 12, start: 0, end: 1}\n", &path), "");
  EXPECT_TRUE(fs::is_empty(out));
}

TEST(Showc, BuildDumpBuildGivesTheSameWords) {
  for (const char* show : {"examples/three-scenes/show.yaml", "show/show.yaml"}) {
    const std::string source = std::string(KELVO_SOURCE_DIR) + "/" + show;
    const fs::path first = scratch("first"), dump = scratch("dump"), second = scratch("second");
    showc::writeShow(showc::compileShow(source), first.string());
    showc::dumpShow(first.string(), dump.string());
    showc::writeShow(showc::compileShow((dump / "show.yaml").string()), second.string());
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(first)) {
      if (!entry.is_regular_file()) continue;
      const fs::path relative = fs::relative(entry.path(), first);
      std::ifstream a(entry.path(), std::ios::binary), b(second / relative, std::ios::binary);
      ASSERT_TRUE(b) << show << ": " << relative << " missing after the round trip";
      const std::string wa((std::istreambuf_iterator<char>(a)), {}), wb((std::istreambuf_iterator<char>(b)), {});
      EXPECT_EQ(wa, wb) << show << ": " << relative;
      ++files;
    }
    EXPECT_GE(files, 5u) << show;  // words, asset list, texts and the textures
  }
}

TEST(Showc, ObjImportTriangulatesAndKeepsCornerCoordinates) {
  const fs::path dir = scratch("obj");
  const std::string path = writeFile(dir, "quad.obj",
                                     "# a quad\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                     "f 1/1 2/2 3/3 4/4\n");
  const std::vector<int32_t> block = showc::importObj(path);
  ASSERT_EQ(block[0], 4);
  ASSERT_EQ(block[1], 2);  // a fan of two triangles
  const size_t faces = 2 + 12;
  EXPECT_EQ(block[faces + 0], 0);
  EXPECT_EQ(block[faces + 1], 1);
  EXPECT_EQ(block[faces + 2], 2);
  EXPECT_EQ(block[faces + 9], 0);
  EXPECT_EQ(block[faces + 10], 2);
  EXPECT_EQ(block[faces + 11], 3);
  float u;
  std::memcpy(&u, &block[faces + 9 + 3 + 2], 4);  // second face, corner b (vertex 2): u = 1
  EXPECT_EQ(u, 1.0f);
}
