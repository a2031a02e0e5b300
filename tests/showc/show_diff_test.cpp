// The comparison of two compiles of one source: each kind of edit asks for its own step and no
// other, and the compile names every file it read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "compiler/compile.h"
#include "compiler/show_diff.h"
#include "tests/audio/tiny_xm.h"
#include "tests/support/scratch.h"

namespace fs = std::filesystem;

namespace {

// Compiles a small show, edits one of its files, compiles again and checks which steps the
// comparison of the two snapshots asks for. Source holds the folder and does the editing,
// freshSource fills it from the constants below, and describe turns the changes into a line of
// words to compare. Further tests cover the list of files read, the search for drawn texts in raw
// words, and the refusal of a FIFO. Expected numbers are list positions, so the order here
// matters: banner is texture 0, cells 1 and photo 2.
const char* const kMain =
    "include: [parts.yaml]\n"
    "music: song.xm\n"
    "texts:\n"
    "  - {name: title, text: hello}\n"
    "  - {name: spare, text: unused}\n"
    "textures:\n"
    "  - name: banner\n"
    "    size: 6\n"
    "    layers:\n"
    "      - {op: colour, target: 0, r: 0.1, g: 0.1, b: 0.1}\n"
    "      - {op: text, target: 0, height: 64, font: arial, text: title, x: 0, y: 0}\n"
    "  - name: cells\n"
    "    size: 6\n"
    "    layers:\n"
    "      - {op: cellular, target: 0, points: 12, seed: 0.3, scale: 2.5}\n"
    "  - {name: photo, image: photo.png}\n"
    "scenes:\n"
    "  - name: s\n"
    "    objects:\n"
    "      - {model: ring, x: 1}\n"
    "    views:\n"
    "      - camera: {distance: 5}\n"
    "timeline:\n"
    "  - {type: scene, layer: 1, start: 0, end: 6s, scene: s}\n";

// The ring is model 0 and the imported one model 1. The scene places only the ring, yet a change
// to tri.obj must still be reported for model 1.
const char* const kParts =
    "models:\n"
    "  - name: ring\n"
    "    ops: [\"torus(0, 8, 6, 2, 0.5)\"]\n"
    "  - name: imported\n"
    "    ops: [\"scale(0, 2, 2, 2)\"]\n"
    "    inputs: {0: tri.obj}\n";

const char* const kObj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

// A show's folder on disk. The struct keeps nothing but the path, so its const methods can still
// change the files, and a snapshot reflects whatever the files hold when it is taken.
struct Source {
  fs::path dir;
  void write(const std::string& name, const std::string& text) const { std::ofstream(dir / name) << text; }
  // Replaces the first match only, so the search text must be long enough to hit the intended
  // place. A text that is not found fails the test and leaves the file as it was, but ASSERT_NE
  // returns from this method alone and the caller runs on.
  void edit(const std::string& name, const std::string& from, const std::string& to) const {
    std::ifstream in(dir / name);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    write(name, text);
  }
  // Runs a full compile and then takes the snapshot. If the snapshot fails, the failure is
  // recorded and s is returned all the same; a SourceError from the compile passes on to the
  // caller.
  showc::ShowSnapshot snapshot() const {
    showc::ShowSnapshot s;
    std::string error;
    const showc::CompiledShow show = showc::compileShow((dir / "show.yaml").string());
    EXPECT_TRUE(showc::snapshotShow(show, s, &error)) << error;
    return s;
  }
};

Source freshSource(const std::string& name) {
  Source s{fs::path(testfs::scratchPath("diff_" + name))};
  // The cases of the edit test share one folder name, so files edited by the case before must go
  // first.
  fs::remove_all(s.dir);
  fs::create_directories(s.dir);
  s.write("show.yaml", kMain);
  s.write("parts.yaml", kParts);
  s.write("tri.obj", kObj);
  s.write("photo.png", "not decoded by the compiler");
  EXPECT_TRUE(tinyxm::write((s.dir / "song.xm").string()));
  return s;
}

// The steps as words: "project texts textures 0 models 1 2 ...", "" for none.
std::string describe(const showc::ShowChanges& d) {
  std::string out;
  // Puts a space before every word but the first, so the result can be compared exactly with the
  // expected text.
  auto word = [&](bool on, const char* w) {
    if (on) out += out.empty() ? w : std::string(" ") + w;
  };
  // An empty list adds nothing; a list holding 1 and 2 under "models" adds "models 1 2".
  auto list = [&](const std::vector<int>& items, const char* w) {
    word(!items.empty(), w);
    for (int i : items) out += " " + std::to_string(i);
  };
  // The expected texts below rely on this order of words.
  word(d.project, "project");
  word(d.texts, "texts");
  word(d.allTextures, "allTextures");
  list(d.textures, "textures");
  word(d.modelCount, "modelCount");
  list(d.models, "models");
  word(d.music, "music");
  return out;
}

TEST(ShowDiff, EachEditAsksForItsOwnStep) {
  struct Case {
    const char* what;
    std::function<void(const Source&)> edit;
    const char* expect;
  };
  // Each expected text names the smallest set of steps. The title text is drawn by banner, so
  // changing it also asks for texture 0, while spare is drawn by none. Removing photo shortens the
  // texture list from three to two, which asks for all textures instead of numbered ones. A model
  // inserted before imported takes position 1 and pushes imported to 2, so both are listed along
  // with the new count, and ring at 0 is left alone.
  const Case cases[] = {
      {"nothing", [](const Source&) {}, ""},
      {"a track value", [](const Source& s) { s.edit("show.yaml", "x: 1}", "x: 2}"); }, "project"},
      {"a clip's end", [](const Source& s) { s.edit("show.yaml", "end: 6s", "end: 7s"); }, "project"},
      {"a texture layer", [](const Source& s) { s.edit("show.yaml", "seed: 0.3", "seed: 0.4"); },
       "textures 1"},
      {"the image file", [](const Source& s) { s.write("photo.png", "other bytes"); }, "textures 2"},
      {"a text a texture draws", [](const Source& s) { s.edit("show.yaml", "text: hello", "text: bye"); },
       "texts textures 0"},
      {"a text no texture draws", [](const Source& s) { s.edit("show.yaml", "text: unused", "text: x"); },
       "texts"},
      {"the list's order",
       [](const Source& s) { s.edit("show.yaml", "  - {name: photo, image: photo.png}\n", ""); },
       "allTextures"},
      {"a model's operations", [](const Source& s) { s.edit("parts.yaml", "torus(0, 8, 6", "torus(0, 9, 6"); },
       "models 0"},
      {"an input mesh", [](const Source& s) { s.write("tri.obj", "v 0 0 0\nv 2 0 0\nv 0 1 0\nf 1 2 3\n"); },
       "models 1"},
      {"a new model",
       [](const Source& s) { s.edit("parts.yaml", "  - name: imported", "  - name: more\n    ops: [\"plane(0, 1, 1)\"]\n  - name: imported"); },
       "modelCount models 1 2"},
      {"the module",
       [](const Source& s) {
         // Only the title changes, not the notes, and the music step is still expected.
         std::vector<uint8_t> song = tinyxm::module();
         song[17] = 'T';  // the title
         std::ofstream(s.dir / "song.xm", std::ios::binary).write(reinterpret_cast<const char*>(song.data()), std::streamsize(song.size()));
       },
       "music"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Source src = freshSource("edits");
    // This must come before the edit: both snapshots compile the same folder, and the second one
    // sees the changed files.
    const showc::ShowSnapshot before = src.snapshot();
    c.edit(src);
    const showc::ShowChanges d = showc::diffShows(before, src.snapshot());
    EXPECT_EQ(describe(d), c.expect);
    // any() must agree with the list of steps, so it is false exactly when no step is expected.
    EXPECT_EQ(d.any(), *c.expect != '\0');
  }
}

TEST(ShowDiff, TheCompileNamesEveryFileItRead) {
  const Source src = freshSource("inputs");
  src.write("show.yaml", std::string(kMain) + "loading: wait.png\n");
  src.write("wait.png", "x");
  std::vector<std::string> read;
  showc::compileShow((src.dir / "show.yaml").string(), {}, &read);
  std::vector<std::string> names;
  // Only file names are compared, as the scratch folder's path varies. Sorting makes the order of
  // reading irrelevant, but a file named twice would still fail, because the vector keeps repeats.
  for (const std::string& p : read) names.push_back(fs::path(p).filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"parts.yaml", "photo.png", "show.yaml", "song.xm", "tri.obj", "wait.png"}));

  // A compile that fails still names what it read up to the fault: the file to fix among them.
  src.write("parts.yaml", "models:\n  - name: ring\n    ops: [\"torus(0, 8\"]\n");
  // Emptied so that a name left from the compile before cannot satisfy the search below. The
  // operation just written lacks its closing bracket, which is the fault that must throw.
  read.clear();
  EXPECT_THROW(showc::compileShow((src.dir / "show.yaml").string(), {}, &read), showc::SourceError);
  EXPECT_NE(std::find_if(read.begin(), read.end(), [](const std::string& p) { return p.ends_with("parts.yaml"); }),
            read.end());
  // An include added by an edit that does not exist yet is named too, so its creation is seen.
  src.write("parts.yaml", std::string(kParts) + "include: [later.yaml]\n");
  read.clear();
  EXPECT_THROW(showc::compileShow((src.dir / "show.yaml").string(), {}, &read), showc::SourceError);
  EXPECT_NE(std::find_if(read.begin(), read.end(), [](const std::string& p) { return p.ends_with("later.yaml"); }),
            read.end());
}

TEST(ShowDiff, TextsDrawnStayInsideTheDescription) {
  const std::vector<std::string> texts = {"zero", "one"};
  // Parameters are floats stored by their bits in 32-bit words, so they are copied bit for bit and
  // not converted.
  auto f = [](float v) { return std::bit_cast<int32_t>(v); };
  // Header, exponent, 3 layers: a colour layer, a text layer drawing text 1; then a cut-short one.
  const std::vector<int32_t> words = {0, 6, 4, 4, 20, f(0), f(1), f(1), f(1), 7, 26, f(0), f(0), f(64), f(0), f(1.9f), f(0), f(0)};
  // The text number is cut, not rounded: 1.9 picks text 1, whereas rounding would give 2, past the
  // end of the two texts.
  EXPECT_EQ(showc::textsDrawnBy(showc::descriptionBytes(words), texts), std::vector<std::string>{"one"});
  std::vector<int32_t> outside = words;
  // Word 15 is the text number, 1.9 above. With two texts 2.0 is the first number out of range;
  // the layer still gives one entry, an empty one.
  outside[15] = f(2.0f);
  EXPECT_EQ(showc::textsDrawnBy(showc::descriptionBytes(outside), texts), std::vector<std::string>{""});
  // The compiler drops trailing zero parameters: a short text layer draws text 0.
  const std::vector<int32_t> shortLayer = {0, 6, 2, 3, 26, f(0), f(0), f(64)};
  EXPECT_EQ(showc::textsDrawnBy(showc::descriptionBytes(shortLayer), texts), std::vector<std::string>{"zero"});
  // The count claims far more layers than the four words can hold, so the walk has to stop at the
  // end of the data and not trust the count.
  std::vector<int32_t> huge = {0, 6, 1000000, 60};
  EXPECT_TRUE(showc::textsDrawnBy(showc::descriptionBytes(huge), texts).empty());
  // Three bytes do not fill even one 32-bit word.
  EXPECT_TRUE(showc::textsDrawnBy({1, 2, 3}, texts).empty());
}

// What a snapshot reads beside the words (images, the module) is read only from regular files: a
// FIFO put in an image's place after the compile is refused at once, not waited on.
TEST(ShowDiff, ASnapshotReadsOnlyRegularFiles) {
  const Source src = freshSource("fifo");
  const showc::CompiledShow show = showc::compileShow((src.dir / "show.yaml").string());
  // The compile above needed the regular file. It has to go before mkfifo, which fails if the name
  // is taken.
  fs::remove(src.dir / "photo.png");
  // Mode 0600 lets the owner read and write, so the refusal comes from the kind of file and not
  // from its permissions.
  ASSERT_EQ(mkfifo((src.dir / "photo.png").c_str(), 0600), 0);
  showc::ShowSnapshot snap;
  std::string error;
  // No process writes to this FIFO, so a plain blocking open for reading would wait forever and
  // the test would hang instead of failing.
  EXPECT_FALSE(showc::snapshotShow(show, snap, &error));
  EXPECT_NE(error.find("photo.png: is not a regular file"), std::string::npos) << error;
}

}  // namespace
