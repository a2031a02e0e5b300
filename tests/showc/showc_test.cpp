/*
 * Runs the show compiler on small YAML and OBJ sources written into scratch folders and checks
 * what comes out: the compiled words, the warnings, the text of a fault, or the files of a written
 * folder. Most tests go through faultOf, which compiles once to learn whether the source is
 * accepted and hands back the path; the test then compiles that file again to get the
 * CompiledShow. Round-trip tests carry that result on through writeShow, dumpShow and a second
 * compile, and compare bytes. The model check and the output opener are hooks set by free
 * functions, so they outlast the statement that sets them and must be in place before the compile
 * or write that relies on them.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/scratch.h"
#include "compiler/compile.h"
#include "compiler/model_check.h"
#include "compiler/output.h"

namespace fs = std::filesystem;

namespace {
// Wipes whatever an earlier run or call left under the same name, so two calls with one name share
// a folder and the second destroys the files of the first. Paths from an earlier call stay usable
// only until the name is used again.
fs::path scratch(const std::string& name) {
  const fs::path p = fs::path(testfs::scratchPath("showc_" + name));
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

// The stream is a temporary, destroyed at the end of its statement, so the text is flushed and
// closed before the path is returned and the compiler can read the file at once. An existing file
// of that name is replaced, which lets loops reuse one name for case after case.
std::string writeFile(const fs::path& dir, const std::string& name, const std::string& text) {
  std::ofstream(dir / name) << text;
  return (dir / name).string();
}

// Adds no newline or separator of its own: the caller puts it in the line. A count of 0 gives an
// empty string.
std::string repeatLines(const std::string& line, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += line;
  return s;
}

// Compiles the text and returns the fault message ("" when it compiles).
std::string faultOf(const std::string& name, const std::string& yaml, std::string* path = nullptr) {
  const fs::path dir = scratch(name);
  const std::string file = writeFile(dir, "show.yaml", yaml);
  // Set before compiling, so the caller has the path for its expected prefix even when the compile
  // throws.
  if (path) *path = file;
  // Only SourceError counts as a fault of the source. Any other exception passes through and fails
  // the test in gtest, so a crash-like error cannot pass for a refusal.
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
  // Compared for exact equality, so the order of rounding matters: the quotient is taken in
  // double, narrowed to float, and then divided by 0.5f, which doubles it without further error.
  // For 12.5 s that is 12580 / 360000 = 0.03494, giving about 0.06989. At 0 s the 80 ms offset
  // remains, so the position is not zero.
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
  // The stream holds int32 words, and floats are stored in them as bit patterns. Copying the bytes
  // reads the pattern back without a numeric conversion and without breaking the aliasing rules.
  std::memcpy(&scale, &show.project[t23 + 2], 4);
  std::memcpy(&value, &show.project[t23 + 5], 4);
  EXPECT_EQ(show.project[t23], 1);
  EXPECT_EQ(scale, 15.0f);
  EXPECT_EQ(value, 1.0f);
}

TEST(Showc, BadSourcesNameTheFileLineAndFault) {
  // Installed before the cases run because the model check is a hook, not a fixed part of the
  // call. This test does not take it out again, so later tests in the same process compile with it
  // too.
  showc::setModelCheck(showc::checkModelWords);
  const fs::path objDir = scratch("objs");
  // Defines two vertices and then a face whose third corner names vertex 7. The case that uses it
  // expects the fault at the show line that names the OBJ file, not at a line of the OBJ itself.
  writeFile(objDir, "broken.obj", "v 0 0 0\nv 1 0 0\nf 1 2 7\n");
  // The line counts from 1 in the YAML text of the case, and the message need only occur somewhere
  // in the fault, so it can leave out paths and long lists of names.
  struct Case {
    const char* name;
    std::string yaml;
    int line;
    const char* message;
  };
  // 64 keys and a last one without a trailing comma make 65, one above the limit.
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
      // Messages that list the accepted names list all of them.
      {"kindTubes", "scenes:\n  - name: s\n    objects:\n      - {kind: tubes}\n", 4,
       "unknown object kind 'tubes' (one of tube, model, environment, backdrop)"},
      {"programGlow", "scenes:\n  - name: s\n    objects:\n      - {program: glow}\n", 4,
       "unknown program 'glow' (a number 0..15 or one of none, bump, bumpNormal, refract,"},
      {"program16", "scenes:\n  - name: s\n    objects:\n      - {program: 16}\n", 4, "unknown program '16'"},
      // Files the build copies are named as the source names them.
      {"musicMissing", "music: nowhere.xm\n", 1, "nowhere.xm' not found"},
      {"loadingMissing", "texts: [a]\nloading: nowhere.png\n", 2, "loading picture '"},
      // Aliases that multiply a short file into a huge tree are refused, not walked.
      {"aliasBomb", "a: &a [1, 1, 1, 1, 1, 1, 1, 1, 1, 1]\nb: &b [*a, *a, *a, *a, *a, *a, *a, *a, *a, *a]\n"
                    "c: &c [*b, *b, *b, *b, *b, *b, *b, *b, *b, *b]\nd: &d [*c, *c, *c, *c, *c, *c, *c, *c, *c, *c]\n"
                    "e: &e [*d, *d, *d, *d, *d, *d, *d, *d, *d, *d]\nf: &f [*e, *e, *e, *e, *e, *e, *e, *e, *e, *e]\n"
                    "g: [*f, *f, *f, *f, *f, *f, *f, *f, *f, *f]\n", 1, "more than a million values"},
      {"duplicateKey", "scenes:\n  - name: s\n    objects:\n      - {x: 1, y: 2, x: 3}\n", 4, "duplicate key 'x'"},
      // Values the player cannot draw.
      {"textOutside", "texts: [hi]\ntextures:\n  - name: t\n    layers:\n      - {op: text, target: 0, height: 64, text: 0, x: -1.2}\n",
       5, "x -1.2 is outside -0.98..0.98"},
      {"textHeight0", "texts: [hi]\ntextures:\n  - name: t\n    layers:\n      - {op: text, target: 0, height: 0, text: 0}\n", 5,
       "text height 0 gives glyphs of 0 pixels on this 512-pixel texture"},
      // 2^4 x 10 / 512 = 0.3 pixels.
      {"textTooSmall",
       "texts: [hi]\ntextures:\n  - name: t\n    size: 4\n    layers:\n      - {op: text, target: 0, height: 10, text: 0}\n", 6,
       "gives glyphs of 0 pixels on this 16-pixel texture"},
      {"quadEchoPattern7", "timeline:\n  - {type: quadEcho, start: 0, end: 1,\n     pattern: 7}\n", 3,
       "quadEcho pattern 7 is outside 0..3 and draws nothing"},
      {"warp9", "timeline:\n  - {type: warpedPlanes, start: 0, end: 1, warp: 9}\n", 2, "warpedPlanes warp 9 is outside 0..3"},
      {"gridNegative", "timeline:\n  - {type: warpedPlanes, start: 0, end: 1, grid: -1}\n", 2, "grid -1 is negative"},
  };
  for (const Case& c : cases) {
    std::string path;
    const std::string fault = faultOf(c.name, c.yaml, &path);
    ASSERT_FALSE(fault.empty()) << c.name << " compiled";
    // Searching backwards from position 0 can match only at the very start, so this is a
    // starts-with test: path, line and separators must open the message, with nothing in front.
    const std::string prefix = path + ":" + std::to_string(c.line) + ": ";
    EXPECT_EQ(fault.rfind(prefix, 0), 0u) << c.name << ": " << fault;
    EXPECT_NE(fault.find(c.message), std::string::npos) << c.name << ": " << fault;
  }
}

// Values the player draws anyway (or draws past) are warnings: the show compiles, and the
// warning names the place and the value.
TEST(Showc, DrawableFaultsAreWarnings) {
  // Same layout as the fault cases, but the message is looked for among the warnings of a show
  // that compiles.
  struct Case {
    const char* name;
    std::string yaml;
    int line;
    const char* message;
  };
  const std::string music = std::string("music: ") + KELVO_MODULE + "\n";
  const std::string end = "  - {type: end, start: 10s, end: 11s}\n";
  const Case cases[] = {
      {"grid20", music + "timeline:\n  - {type: warpedPlanes, start: 0, end: 1, grid: 20}\n" + end, 3,
       "warpedPlanes grid 20 is drawn as 8 (256 x 256 cells"},
      {"projectUV9", music + "models:\n  - name: m\n    ops:\n      - torus(0, 8, 6, 2, 0.5)\n      - projectUV(0, 9)\n" +
                         "timeline:\n" + end, 6, "projectUV: mode 9 is outside 0..3 and changes nothing"},
      {"specular5", music + "scenes:\n  - name: s\n    objects:\n      - {specular: 5}\ntimeline:\n" + end, 5,
       "specular 5 is outside 0..1"},
      {"fewParams", music + "models:\n  - name: m\n    ops:\n      - torus(0, 8, 6)\ntimeline:\n" + end, 5,
       "torus reads 5 parameters, 3 given: majorRadius, minorRadius read 0"},
      {"afterMusic", music + "timeline:\n  - {type: clear, start: 0, end: 1}\n  - {type: clear, start: 160s, end: 161s}\n" + end, 4,
       "this clip starts at 160.00 s, after the music ends at 153.60 s"},
      {"noEnd", music + "timeline:\n  - {type: clear, start: 0, end: 1}\n", 1,
       "the timeline has no end clip; the show ends when the music ends"},
      {"noMusic", "timeline:\n" + end, 1, "the show has no music"},
      {"textChars", music + "texts:\n  - a\n  - b\n  - c\n  - \"caf\u00e9 \u00df\u00e9\\t\"\ntimeline:\n" + end, 6,
       "\u00e9, \u00df, code 9 in text 3 will not be drawn"},
      {"noMusicNoEnd", "timeline:\n  - {type: clear, start: 0, end: 1}\n", 1, "no end clip; the show ends after its last clip"},
      {"lateEnd", music + "timeline:\n  - {type: end, start: 155s, end: 156s}\n", 1,
       "the end clip at 155.00 s comes 1.40 s after the music ends at 153.60 s"},
  };
  for (const Case& c : cases) {
    std::string path;
    ASSERT_EQ(faultOf(c.name, c.yaml, &path), "") << c.name;
    const showc::CompiledShow show = showc::compileShow(path);
    const std::string prefix = path + ":" + std::to_string(c.line) + ": warning: ";
    bool found = false;
    // One warning must match both the prefix and the message; a prefix from one and a message from
    // another do not count. Other warnings may stand beside it, since these sources can earn
    // several.
    for (const std::string& w : show.warnings) found = found || (w.rfind(prefix, 0) == 0 && w.find(c.message) != std::string::npos);
    std::string all;
    for (const std::string& w : show.warnings) all += w + "\n";
    EXPECT_TRUE(found) << c.name << ": wanted " << prefix << c.message << "\ngot:\n" << all;
  }
  // A show with music and an end clip within a second of the music's end has nothing to say.
  std::string path;
  // 154 s is 0.4 s after the music ends at 153.6 s, inside the second that is allowed, while the
  // 155 s of the case above is outside it.
  ASSERT_EQ(faultOf("quiet", music + "timeline:\n  - {type: end, start: 154s, end: 155s}\n", &path), "");
  const showc::CompiledShow quiet = showc::compileShow(path);
  // gtest evaluates the streamed part only when the expectation fails, so front() is not called on
  // an empty list.
  EXPECT_TRUE(quiet.warnings.empty()) << quiet.warnings.front();
  EXPECT_NEAR(quiet.endClipSeconds, 154.0, 0.002);
  EXPECT_NEAR(quiet.musicSeconds, 153.6, 0.05);
}

TEST(Showc, AFaultWritesNothing) {
  const fs::path out = scratch("nothingWritten");
  std::string path;
  ASSERT_NE(faultOf("faulty", "timeline:\n  - {type: clear, layer: 12, start: 0, end: 1}\n", &path), "");
  EXPECT_TRUE(fs::is_empty(out));
  // A file that goes missing between compiling and writing: neither the temporary folder nor
  // the output folder the build would have made stays behind.
  const fs::path dir = scratch("vanishing");
  const std::string music = writeFile(dir, "song.xm", "");
  ASSERT_EQ(faultOf("vanishingSource", "texts: [a]\n", &path), "");
  showc::CompiledShow show = showc::compileShow(path);
  // The music is put into the compiled result by hand, after compiling, so the compiler does not
  // examine the empty file. Deleting it next makes writeShow the first to find it missing.
  show.musicPath = music;
  fs::remove(music);
  const fs::path fresh = dir / "out";
  try {
    showc::writeShow(show, fresh.string());
    ADD_FAILURE() << "wrote a show whose music is missing";
  } catch (const showc::SourceError& e) {
    EXPECT_EQ(std::string(e.what()).rfind(music + ":1: ", 0), 0u) << e.what();
  }
  EXPECT_FALSE(fs::exists(fresh));
  // Second half of the rule: an output folder that was there before the build must survive a
  // failed one, and be as empty as it was.
  fs::create_directories(fresh);
  EXPECT_THROW(showc::writeShow(show, fresh.string()), showc::SourceError);
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_TRUE(fs::is_empty(fresh));
}

TEST(Showc, ACompiledFolderIsNotTakenForASource) {
  const fs::path dir = scratch("compiledFolder");
  // The source is called src.yaml and the output goes to a subfolder, so one scratch folder serves
  // both as a compiled folder to refuse and, through its parent, as a plain folder to accept.
  showc::writeShow(showc::compileShow(writeFile(dir, "src.yaml", "texts: [a]\n")), (dir / "out").string());
  try {
    showc::sourceMainFile((dir / "out").string(), "stats");
    ADD_FAILURE() << "a compiled folder was taken for a source";
  } catch (const showc::SourceError& e) {
    EXPECT_NE(std::string(e.what()).find("is a compiled show (it holds project.words); showc stats reads a show's sources"),
              std::string::npos) << e.what();
  }
  // No show.yaml exists in this folder, yet its path is returned: the name is formed from the
  // folder without the file having to be there.
  EXPECT_EQ(showc::sourceMainFile(dir.string(), "stats"), (dir / "show.yaml").string());
}

TEST(Showc, SurfaceEmissionIsReportedWhenTheTrackIsNotZero) {
  // Left out, the surface track is 1: particles start on the model's vertices.
  const std::pair<const char*, bool> cases[] = {{"{}", true}, {"{surface: 0}", false}, {"{surface: 0.5}", true},
                                                {"{surface: [[0, 0], [1, 1]]}", true}};
  for (const auto& [emitter, surface] : cases) {
    std::string path;
    ASSERT_EQ(faultOf("surface", std::string("scenes:\n  - name: s\n    emitters: [") + emitter + "]\n", &path), "") << emitter;
    // The label is the lookup key, so a changed wording in the usage report makes the count 0 and
    // fails the cases that expect 1.
    EXPECT_EQ(showc::compileShow(path).usage.count("emitter surface emission"), surface ? 1u : 0u) << emitter;
  }
}

TEST(Showc, AnObjectThatSetsNoColourIsWhite) {
  // Tracks 3..6 (r g b a) are one key of value 1, and a model's base colour is 1, 1, 1: the pass
  // colour 0.5 x object + 0.5 x model is full brightness.
  std::string path;
  ASSERT_EQ(faultOf("white", kOneScene, &path), "");
  const showc::CompiledShow show = showc::compileShow(path);
  for (int t = 3; t <= 6; ++t) {
    // For t = 3 this is 3 + 12 + 18 = 33, with the value at word 38. The fixed step of 6 holds
    // only while the earlier tracks have a single key; an object with more keys in one of them
    // would shift all that follow.
    const size_t at = 3 + 12 + static_cast<size_t>(t) * 6;  // counts, header, earlier tracks
    float value;
    std::memcpy(&value, &show.project[at + 5], 4);
    EXPECT_EQ(show.project[at], 1) << t;
    EXPECT_EQ(value, 1.0f) << t;
  }
  float colour[4];
  // Sixteen bytes are four floats, starting at word 1 of the table. The three colour components
  // are checked and the fourth is read but not compared.
  std::memcpy(colour, &show.modelTable[1], 16);
  EXPECT_EQ(colour[0], 1.0f);
  EXPECT_EQ(colour[1], 1.0f);
  EXPECT_EQ(colour[2], 1.0f);
}

TEST(Showc, BuildDumpBuildGivesTheSameWords) {
  for (const char* show : {"examples/three-scenes/show.yaml", "show/show.yaml"}) {
    const std::string source = std::string(KELVO_SOURCE_DIR) + "/" + show;
    // Emptied again for the second show, so files written for the first cannot stand in for ones
    // the second failed to write.
    const fs::path first = scratch("first"), dump = scratch("dump"), second = scratch("second");
    showc::writeShow(showc::compileShow(source), first.string());
    showc::dumpShow(first.string(), dump.string());
    showc::writeShow(showc::compileShow((dump / "show.yaml").string()), second.string());
    size_t files = 0;
    // Walks the first build and asks for the same relative path in the second, so data files in
    // subfolders are compared as well as the word files. Folders themselves are skipped because
    // they have no bytes to compare.
    for (const auto& entry : fs::recursive_directory_iterator(first)) {
      if (!entry.is_regular_file()) continue;
      const fs::path relative = fs::relative(entry.path(), first);
      std::ifstream a(entry.path(), std::ios::binary), b(second / relative, std::ios::binary);
      ASSERT_TRUE(b) << show << ": " << relative << " missing after the round trip";
      // Stream-buffer iterators copy raw bytes, where formatted reading would drop whitespace. The
      // extra parentheses keep the declaration from being parsed as a function.
      const std::string wa((std::istreambuf_iterator<char>(a)), {}), wb((std::istreambuf_iterator<char>(b)), {});
      EXPECT_EQ(wa, wb) << show << ": " << relative;
      ++files;
    }
    // Keeps the loop from passing with nothing, or next to nothing, compared.
    EXPECT_GE(files, 5u) << show;  // words, asset list, texts and the textures
    // The dump reads like a source: every name the source gave, modes and references by name,
    // no raw parameter lists, floats without noise.
    std::ifstream in(dump / "show.yaml");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const showc::ShowNames names = showc::readNames((first / "names").string());
    EXPECT_FALSE(names.models.empty()) << show;
    // The newline in the searched text makes the whole name match: a longer name that merely
    // begins with this one does not satisfy it.
    for (const auto* list : {&names.textures, &names.models, &names.scenes})
      for (const std::string& name : *list) EXPECT_NE(text.find("name: " + name + "\n"), std::string::npos) << show << ": " << name;
    for (const auto& scene : names.inScene)
      for (const std::string& name : scene.objects) {
        // An object without a name holds an empty entry in the list, and there is nothing to find
        // in the dump for it.
        if (name.empty()) continue;
        EXPECT_NE(text.find("name: " + name + "\n"), std::string::npos) << show << ": " << name;
      }
    // Runs of 0000 and 9999 are the marks of a float printed with too many digits: 0.1 as a float
    // prints as 0.100000001 and 0.7 as 0.699999988. The other patterns are numbers where the dump
    // should give a name.
    for (const char* raw : {"p: [", "{mode: 1", "{mode: 2", "{mode: 3", "0000", "9999", "lighting: 0", "kind: 0"})
      EXPECT_EQ(text.find(raw), std::string::npos) << show << ": the dump holds '" << raw << "'";
  }
}

TEST(Showc, NamesOfEveryKindSurviveTheNamesFile) {
  // Names that are not plain words (spaces, quotes, a leading digit, YAML words) come back as
  // they were, and the dump quotes them so that the rebuild gives the same words and names.
  const fs::path dir = scratch("oddNames");
  // Unquoted, these names would change meaning in YAML: the padding would be trimmed, 3 would look
  // like a number, and the colon followed by a space would start a map. The tripled backslashes
  // leave an escaped quote in the file, so the object's name is a "q" b.
  const std::string path = writeFile(dir, "show.yaml",
                                     "texts: [{name: \" padded \", text: x}]\n"
                                     "models:\n  - {name: \"3\", ops: [\"box(0, 1, 1, 1)\"]}\n"
                                     "scenes:\n  - name: \"on\"\n    objects: [{name: \"a \\\"q\\\" b\", model: \"3\"}]\n"
                                     "    views: [{name: \"v: 1\"}]\n");
  const fs::path first = dir / "first", dump = dir / "dump", second = dir / "second";
  showc::writeShow(showc::compileShow(path), first.string());
  const showc::ShowNames names = showc::readNames((first / "names").string());
  // Checked before the element is read with [], which does not test its index; the at() calls
  // below throw by themselves when an entry is missing.
  ASSERT_EQ(names.texts.size(), 1u);
  EXPECT_EQ(names.texts[0], " padded ");
  EXPECT_EQ(names.models.at(0), "3");
  EXPECT_EQ(names.scenes.at(0), "on");
  ASSERT_EQ(names.inScene.size(), 1u);
  EXPECT_EQ(names.inScene[0].objects.at(0), "a \"q\" b");
  EXPECT_EQ(names.inScene[0].views.at(0), "v: 1");
  showc::dumpShow(first.string(), dump.string());
  showc::writeShow(showc::compileShow((dump / "show.yaml").string()), second.string());
  // The names file is compared too, since names lost in the dump could leave the word files
  // unchanged and go unnoticed.
  for (const char* file : {"project.words", "models.words", "names"}) {
    std::ifstream a(first / file, std::ios::binary), b(second / file, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(a)), {}), std::string((std::istreambuf_iterator<char>(b)), {})) << file;
  }
}

TEST(Showc, DumpWritesRecordsItCannotNameRaw) {
  // A clip parameter the named form cannot hold (a pattern of 2.5, a blend factor 12) is written
  // raw, and still compiles to the same words; so is a layer with a trailing zero.
  const fs::path dir = scratch("rawDump");
  const std::string path = writeFile(dir, "show.yaml",
                                     "textures:\n  - {name: t, size: 4, layers: [{op: gains, p: [0, 1, 0]}]}\n"
                                     "timeline:\n  - {type: quadEcho, start: 0.1, end: 0.2, p: [0, 0, 1, 1, 1, 2.5, 0, 0, 1, 1, 12, 1, 0, -1]}\n"
                                     "  - {type: scene, start: 0.7, end: 0.8, p: [0, 0, 0, 1, 0.5, 0, 0, 0, 0, 1, -1, 0]}\n");
  const fs::path first = dir / "first", dump = dir / "dump", second = dir / "second";
  showc::writeShow(showc::compileShow(path), first.string());
  showc::dumpShow(first.string(), dump.string());
  showc::writeShow(showc::compileShow((dump / "show.yaml").string()), second.string());
  for (const char* file : {"project.words", "data/t.etx"}) {
    std::ifstream a(first / file, std::ios::binary), b(second / file, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(a)), {}), std::string((std::istreambuf_iterator<char>(b)), {})) << file;
  }
  // Equal words alone would not show which form was used, so the text is checked as well. The
  // final zero of the gains list must be kept, and 0.7 must be written as the shortest decimal
  // that reads back as the same float.
  std::ifstream in(dump / "show.yaml");
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("p: [0, 0, 1, 1, 1, 2.5, 0, 0, 1, 1, 12, 1, 0, -1]"), std::string::npos) << text;
  EXPECT_NE(text.find("{op: gains, p: [0, 1, 0]}"), std::string::npos) << text;
  EXPECT_NE(text.find("start: 0.7, end: 0.8"), std::string::npos) << text;  // shortest floats
}

TEST(Showc, ObjImportTriangulatesAndKeepsCornerCoordinates) {
  const fs::path dir = scratch("obj");
  const std::string path = writeFile(dir, "quad.obj",
                                     "# a quad\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                     "f 1/1 2/2 3/3 4/4\n");
  // The block is the vertex count, the face count, three position words for each vertex, and then
  // nine words for each face: three vertex indices followed by a u, v pair for each corner.
  // Indices count from 0 here, while the OBJ text counts from 1.
  const std::vector<int32_t> block = showc::importObj(path);
  ASSERT_EQ(block[0], 4);
  ASSERT_EQ(block[1], 2);  // a fan of two triangles
  // Two counts and 4 x 3 position words, so the faces start at word 14. The second face starts
  // nine words later, at 23, and shares corner 0 with the first, as a fan does.
  const size_t faces = 2 + 12;
  EXPECT_EQ(block[faces + 0], 0);
  EXPECT_EQ(block[faces + 1], 1);
  EXPECT_EQ(block[faces + 2], 2);
  EXPECT_EQ(block[faces + 9], 0);
  EXPECT_EQ(block[faces + 10], 2);
  EXPECT_EQ(block[faces + 11], 3);
  float u;
  // Past the three indices and the two coordinates of corner a, this is word 14 + 9 + 3 + 2 = 28.
  std::memcpy(&u, &block[faces + 9 + 3 + 2], 4);  // second face, corner b (vertex 2): u = 1
  EXPECT_EQ(u, 1.0f);
}

TEST(Showc, EveryRecipeOfTheFormatPageCompiles) {
  std::ifstream page(std::string(KELVO_SOURCE_DIR) + "/docs/show-format.md");
  ASSERT_TRUE(page);
  std::string line, block;
  bool inRecipes = false, inBlock = false;
  std::vector<std::string> blocks;
  while (std::getline(page, line)) {
    // A level-two heading switches collecting on or off. Deeper headings do not match, because
    // their third character is another #, so recipes may have subheadings without ending the
    // section.
    if (line.rfind("## ", 0) == 0) inRecipes = line == "## Recipes";
    if (!inRecipes) continue;
    if (line == "```yaml") {
      inBlock = true;
      block.clear();
    } else if (inBlock && line == "```") {
      inBlock = false;
      blocks.push_back(block);
    } else if (inBlock) {
      // getline drops the newline, and putting it back keeps both the YAML structure and the line
      // numbers in any fault.
      block += line + "\n";
    }
  }
  // Crossfade, fade to black, title, camera orbit, particle burst, feedback trail.
  ASSERT_EQ(blocks.size(), 6u);
  showc::setModelCheck(showc::checkModelWords);
  showc::CompileOptions options;
  // Supplies music from outside, so a recipe that names none does not earn the missing-music
  // warning, which would fail it below.
  options.music = KELVO_MODULE;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const fs::path dir = scratch("recipe" + std::to_string(i));
    const std::string path = writeFile(dir, "show.yaml", blocks[i]);
    try {
      const showc::CompiledShow show = showc::compileShow(path, options);
      // A warning counts as a failure here: the recipes must compile without remarks, not just
      // compile.
      for (const std::string& w : show.warnings) ADD_FAILURE() << "recipe " << i << ": " << w;
      EXPECT_GE(show.endClipSeconds, 0.0) << "recipe " << i << " has no end clip";
    } catch (const showc::SourceError& e) {
      ADD_FAILURE() << "recipe " << i << ": " << e.what() << "\n" << blocks[i];
    }
  }
}

// The player's fallback module stands in only for a source that names no music (the source's own
// music, or --music, wins), and the show is then checked against it like any music.
TEST(Showc, FallbackMusicStandsInOnlyWhenTheSourceNamesNone) {
  // Two folders, so that own.xm exists only beside the source that names it.
  const fs::path a = scratch("fallbackMusicA"), b = scratch("fallbackMusicB");
  const std::string timeline = "timeline:\n  - {type: end, start: 10s, end: 11s}\n";
  showc::CompileOptions options;
  options.fallbackMusic = KELVO_MODULE;
  const showc::CompiledShow silent = showc::compileShow(writeFile(a, "show.yaml", timeline), options);
  EXPECT_EQ(silent.musicPath, KELVO_MODULE);
  // The length must be known, not just the path: the module runs past the end clip at 10 s, which
  // shows that it was measured as the show's music.
  EXPECT_GT(silent.musicSeconds, 10.0);
  for (const std::string& w : silent.warnings) EXPECT_EQ(w.find("no music"), std::string::npos) << w;
  // The same module under another name, so the file name in the result is what tells the source's
  // own music from the fallback.
  fs::copy_file(KELVO_MODULE, b / "own.xm", fs::copy_options::overwrite_existing);
  const showc::CompiledShow own =
      showc::compileShow(writeFile(b, "show.yaml", "music: own.xm\n" + timeline), options);
  EXPECT_EQ(fs::path(own.musicPath).filename(), "own.xm");
}

// Face corners are whole indices of defined vertices and texture coordinates; numbers are whole
// tokens. Each fault names the file and its line.
TEST(Showc, ObjImportIsStrictAboutEveryNumber) {
  const fs::path dir = scratch("objStrict");
  // Three vertices and two texture coordinates set the bounds for the cases: vertex indices run
  // from 1 to 3 or from -1 to -3, and coordinate indices from 1 to 2.
  const std::string verts = "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nvt 1 0\n";  // lines 1..5
  struct Case {
    const char* what;
    std::string body;  // after the five lines above
    const char* message;  // empty: imports
  };
  // Negative indices count back from the last one defined, so -3 -2 -1 is the same face as 1 2 3
  // and -4 falls before the first vertex. A normal index is accepted although no normal is
  // defined. When several corners are bad the first is reported, as with 1.9, and 99999999999 is
  // refused as malformed because it does not fit an int.
  const Case cases[] = {
      {"plain", "f 1 2 3\n", ""},
      {"relative", "f -3 -2 -1\n", ""},
      {"with coordinates and normals", "f 1/1/1 2/2/1 3/1/1\nf 1//1 2//1 3//1\n", ""},
      {"fractional and trailing letters", "f 1.9 2.5 3abc\n", "6: bad face corner '1.9'"},
      {"trailing letters", "f 1 2 3abc\n", "6: bad face corner '3abc'"},
      {"texture coordinate 0", "f 1/0 2/1 3/1\n", "6: face corner names texture coordinate 1/0"},
      {"texture coordinate -100", "f 1/-100 2/1 3/1\n", "6: face corner names texture coordinate 1/-100"},
      {"texture coordinate 3 of 2", "f 1/3 2/1 3/1\n", "6: face corner names texture coordinate 1/3"},
      {"vertex 0", "f 0 1 2\n", "6: face corner names vertex 0"},
      {"vertex -4 of 3", "f -4 1 2\n", "6: face corner names vertex -4"},
      {"an empty coordinate", "f 1/ 2 3\n", "6: bad face corner '1/'"},
      {"four parts", "f 1/1/1/1 2 3\n", "6: bad face corner '1/1/1/1'"},
      {"index beyond int", "f 1 2 99999999999\n", "6: bad face corner '99999999999'"},
      {"vertex with letters", "v 1 2 3abc\n", "6: vertex: '3abc' is not a finite number"},
      {"vertex NaN", "v nan 0 0\n", "6: vertex: 'nan' is not a finite number"},
      {"vertex of two numbers", "v 1 2\n", "6: a vertex needs x y z"},
      {"texture coordinate inf", "vt inf 0\n", "6: texture coordinate: 'inf' is not a finite number"},
  };
  for (const Case& c : cases) {
    const std::string path = writeFile(dir, "mesh.obj", verts + c.body);
    try {
      showc::importObj(path);
      EXPECT_EQ(*c.message, '\0') << c.what << " imported";
    } catch (const showc::SourceError& e) {
      // Needed because an empty message is found in any string: without this check, a valid case
      // that threw would pass the search below.
      EXPECT_NE(*c.message, '\0') << c.what << ": " << e.what();
      EXPECT_EQ(std::string(e.what()).rfind(path + ":", 0), 0u) << c.what << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

// An include that is not a regular file is the including line's fault, and nothing blocks on a
// FIFO; a file of two YAML documents is refused where the second begins.
TEST(Showc, IncludesOfNonFilesAndSecondDocumentsAreRefused) {
  const fs::path dir = scratch("includes");
  fs::create_directories(dir / "folder");
  // scratch has removed the pipe of an earlier run, without which mkfifo would fail because the
  // name exists. Opening a FIFO for reading waits for a writer, so a compiler that simply opened
  // it would hang here instead of failing.
  ASSERT_EQ(mkfifo((dir / "pipe.yaml").c_str(), 0600), 0);
  struct Case {
    const char* what;
    std::string yaml;
    std::string fault;
  };
  const std::string show = (dir / "show.yaml").string();
  const Case cases[] = {
      {"a folder", "texts: [a]\ninclude:\n  - folder\n", show + ":3: include '" + (dir / "folder").string() + "' is a directory"},
      {"a FIFO", "include: [pipe.yaml]\n", show + ":1: include '" + (dir / "pipe.yaml").string() + "' is not a regular file"},
      {"a missing file", "include:\n\n  - gone.yaml\n",
       show + ":3: include '" + (dir / "gone.yaml").string() + "' cannot open the file: No such file or directory"},
      {"two documents", "texts: [a]\n---\ntexts: [b]\n", show + ":2: a show file holds one YAML document"},
  };
  for (const Case& c : cases) {
    // Rewritten in place for each case, because the includes are expected to resolve to the folder
    // and pipe beside the show file.
    writeFile(dir, "show.yaml", c.yaml);
    try {
      showc::compileShow(show);
      ADD_FAILURE() << c.what << " compiled";
    } catch (const showc::SourceError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.fault, 0), 0u) << c.what << ": " << e.what();
    }
  }  // Found by fuzzing: damaged text on which yaml-cpp reports one document after another without
  // end. The count stops at the second.
  const std::string looping = std::string(KELVO_SOURCE_DIR) + "/fuzz/regressions/show_parser/documents_without_end.yaml";
  try {
    showc::compileShow(looping);
    ADD_FAILURE() << "the damaged file compiled";
  } catch (const showc::SourceError& e) {
    EXPECT_NE(std::string(e.what()).find("a show file holds one YAML document"), std::string::npos) << e.what();
  }
}

namespace {
// Files whose name ends with g_fullName are opened on /dev/full: every write to them fails with
// "No space left on device" at the latest when the buffered bytes are flushed.
std::string g_fullName;
// A plain function pointer cannot carry state, so the name travels through the global. Matching
// the ending lets the path differ in front, as it does while the build writes to its temporary
// folder. The size test comes first because the subtraction would wrap around for a shorter path.
std::FILE* openOnFullDisk(const char* path) {
  const std::string p(path);
  const bool full = p.size() >= g_fullName.size() && p.compare(p.size() - g_fullName.size(), g_fullName.size(), g_fullName) == 0;
  return std::fopen(full ? "/dev/full" : path, "wb");
}
}  // namespace

// A full disk during the build names the file that could not be written (as it would be named
// in OUT), and leaves neither OUT/.showc-tmp nor an OUT the build made.
TEST(Showc, AFullDiskNamesTheFileAndLeavesNothingHalfWritten) {
  const fs::path dir = scratch("fullDisk");
  // These bytes are not a real module. The path is assigned after compiling, so they are only
  // copied, and 5000 is a size the last check can recognise.
  const std::string music = writeFile(dir, "song.xm", std::string(5000, 'x'));
  showc::CompiledShow show = showc::compileShow(writeFile(dir, "show.yaml", "texts:\n  - {name: t, text: hi}\n"));
  show.musicPath = music;
  showc::setOutputOpener(openOnFullDisk);
  for (const char* name : {"data/kelvo[r]ama.xm", "data/data.txt", "data/texts.txt", "project.words", "models.words", "names"}) {
    g_fullName = name;
    const fs::path out = dir / "out";
    try {
      showc::writeShow(show, out.string());
      ADD_FAILURE() << name << ": the build reported success";
    } catch (const showc::SourceError& e) {
      // The whole text is compared: the message must give the final place in the output folder,
      // neither the temporary path nor the device that was really opened.
      EXPECT_EQ(std::string(e.what()), (out / name).string() + ":1: cannot write: No space left on device") << name;
    }
    EXPECT_FALSE(fs::exists(out / ".showc-tmp")) << name;
    EXPECT_FALSE(fs::exists(out)) << name;
  }
  // Puts the default opener back before the final build, which shows that the same show writes
  // normally once the disk has room. Left in place, the hook would affect later tests in this
  // process.
  showc::setOutputOpener(nullptr);
  showc::writeShow(show, (dir / "out").string());
  EXPECT_EQ(fs::file_size(dir / "out" / "data" / "kelvo[r]ama.xm"), 5000u);
}
