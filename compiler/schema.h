// Names of the show source format: every number the player reads has a name here, side by side
// with the number it stands for. Tables, not switch ladders: a new operation is one row.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace showc {

struct NamedValue {
  const char* name;
  int value;
};

// Tracks of each record kind, by position, and the value a track takes when the source leaves
// it out (the loader's reset default).
struct TrackSchema {
  const char* const* names;
  int count;
};
const TrackSchema& objectTracks();
const TrackSchema& lightTracks();
const TrackSchema& cameraTracks();
const TrackSchema& emitterTracks();
const TrackSchema& attractorTracks();
int trackIndex(const TrackSchema& schema, const std::string& name);  // -1 when unknown

// Mesh operations: name, code, and the parameter names in order.
struct MeshOpInfo {
  const char* name;
  int code;
  std::vector<const char*> params;
};
const std::vector<MeshOpInfo>& meshOps();
const MeshOpInfo* meshOpByName(const std::string& name);
const MeshOpInfo* meshOpByCode(int code);

// Texture operations 0..26: name and parameter names p0, p1, ... (empty name: unused position).
struct TexOpInfo {
  const char* name;
  int code;
  std::vector<const char*> params;
};
const std::vector<TexOpInfo>& texOps();
const TexOpInfo* texOpByName(const std::string& name);
const TexOpInfo* texOpByCode(int code);

// Clip types: name, code, parameter names in order (the parameter count is their number).
struct ClipParam {
  const char* name;
  float fallback;
};
struct ClipTypeInfo {
  const char* name;
  int code;
  std::vector<ClipParam> params;
};
const std::vector<ClipTypeInfo>& clipTypes();
const ClipTypeInfo* clipTypeByName(const std::string& name);
const ClipTypeInfo* clipTypeByCode(int code);

// Material programs: name and uniform names with their types ("s", "f", "i"), in scan order.
struct MaterialInfo {
  const char* name;
  std::vector<std::pair<const char*, char>> uniforms;
};
const std::vector<MaterialInfo>& materials();

extern const std::vector<NamedValue> kBlendFactors;   // zero, one, dstColor, ...
extern const std::vector<NamedValue> kFonts;          // arial ... wingdings
extern const std::vector<NamedValue> kObjectKinds;    // model, environment, backdrop (tube is separate)
extern const std::vector<NamedValue> kPassModes;      // skip, draw, spheremap, texture
extern const std::vector<NamedValue> kAttractorActions;
extern const std::vector<NamedValue> kEmitterModes;   // sprites, objects
extern const std::vector<NamedValue> kLogicOps;       // and, copy, xor, ... -> clip parameter
extern const std::vector<NamedValue> kSceneTargets;   // window, letterbox, corner, rt2, rt3
extern const std::vector<NamedValue> kViewModes;      // plain, dome, environment
extern const std::vector<NamedValue> kClearModes;     // all, colour, depth
extern const std::vector<NamedValue> kTrackModes;     // linear, eased, oscillating

const char* nameOf(const std::vector<NamedValue>& table, int value);  // null when none
// A float in its shortest text that reads back as the same float ("0.7", not "0.699999988");
// YAML's .nan, .inf and -.inf for the rest.
std::string floatText(float f);
bool valueOf(const std::vector<NamedValue>& table, const std::string& name, int* value);

// Capacities the player's tables hold.
constexpr int kScenes = 64, kObjects = 64, kViews = 32, kEmitters = 10, kAttractors = 10;
constexpr int kClips = 1024, kClipParams = 512, kKeys = 64, kLayers = 10;
constexpr int kModels = 64, kModelRecords = 79, kModelParams = 60, kInputMeshes = 10;
constexpr int kAssets = 64, kTexLayers = 79, kTexParams = 60;
constexpr int kRenderTargets = 14;

}  // namespace showc
