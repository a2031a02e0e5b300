// The show compiler: YAML show sources -> the words the player loads.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace showc {

// A fault in a source: file:line: message.
struct SourceError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Asset {
  std::string name;              // source name, e.g. "stone"
  std::string fileName;          // name in data/, e.g. "stone.etx" or "logo.png"
  bool image = false;
  bool picture = false;          // an image the build paints from `description` (texrender)
  std::string imagePath;         // source file to copy, for images
  std::vector<int32_t> description;  // texture description words, for generated textures
};

// Where each feature is used: feature -> places ("scene intro, object ring").
using Usage = std::map<std::string, std::set<std::string>>;

// The names the source gave, by position ("" where it gave none). The words keep only numbers;
// the build writes these beside them so that a dump reads like the source.
struct ShowNames {
  std::vector<std::string> texts, textures, models, scenes;
  struct Scene {
    std::vector<std::string> views, objects, emitters, attractors;
  };
  std::vector<Scene> inScene;  // one entry a scene
};

struct CompiledShow {
  std::vector<int32_t> project;
  std::vector<int32_t> modelTable;   // W, words, W, words ...
  int32_t modelCount = 0;
  std::vector<Asset> assets;
  std::vector<std::string> texts;
  std::string musicPath;             // module to copy as data/kelvo[r]ama.xm ("" none)
  std::string loadingPath;           // picture to copy as data/loading.png ("" none)
  std::vector<int32_t> loadingPicture;  // or its description, painted by the build
  Usage usage;
  ShowNames names;
  // Faults the player can still draw past: "file:line: warning: message", in source order.
  std::vector<std::string> warnings;
  double musicSeconds = -1.0;        // the module's length (negative: no music)
  double endClipSeconds = -1.0;      // music time at which the first end clip ends the show (-1: none)
  double lastClipSeconds = 0.0;      // music time at which the last clip ends
  // Every file the compile read or tried to read (main file, includes, images, OBJ inputs, music,
  // loading picture), once each, in the order first met: what an edit session watches.
  std::vector<std::string> inputFiles;
};

struct CompileOptions {
  std::string music;                 // --music: the module to use instead of the source's
  std::string fallbackMusic;         // the module played when the source names none (edit mode)
};

// Checks the model words by building them; "" when they fit, else the fault. Installed by the
// tool when the mesh builder is linked; null skips the check.
using ModelCheckFn = std::string (*)(const std::vector<int32_t>& words);
void setModelCheck(ModelCheckFn fn);

// The main file of a show source given on the command line: SRC/show.yaml for a folder, SRC
// itself for a file. A compiled show's folder is refused by name (command: "build", "stats").
std::string sourceMainFile(const std::string& src, const char* command);

// Compiles the show whose main file is path (YAML). Throws SourceError.
CompiledShow compileShow(const std::string& path, const CompileOptions& options = {});
// The same, and filesRead gets inputFiles also when the compile throws (the files read up to the
// fault), so a watcher still sees the file that has to be fixed.
CompiledShow compileShow(const std::string& path, const CompileOptions& options, std::vector<std::string>* filesRead);

// Music time in seconds at which a clip boundary (a timeline position) is reached.
double secondsForPosition(float position);

// Seconds of music -> timeline position, by the player's clock formula.
float positionForSeconds(double seconds);

// Imports a Wavefront OBJ file into an input-mesh block (V, F, vertices, faces with corner UVs).
// Throws SourceError naming the file and line.
std::vector<int32_t> importObj(const std::string& path);

}  // namespace showc
