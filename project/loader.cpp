// The project stream loader: one forward pass with a bounds check on every count and every read.
#include "project/loader.h"

#include <bit>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "project/build_counts.h"
#include "project/index_check.h"
#include "project/tables.h"
#include "project/timeline.h"

namespace {

constexpr int kObjectHeaderWords = 12;
constexpr int kEmitterHeaderWords = 10;
constexpr int kAttractorHeaderWords = 4;
constexpr int kClipHeaderWords = 5;
constexpr int kTrackHeaderWords = 4;

std::string format(const char* fmt, auto... args) {
  char text[256];
  std::snprintf(text, sizeof text, fmt, args...);
  return text;
}

// The word cursor: every read is preceded by need(), every count by a range check.
struct Reader {
  const int32_t* words;
  size_t size;
  std::string* error;
  size_t pos = 0;

  bool fail(std::string message) {
    if (error) *error = std::move(message);
    return false;
  }
  bool need(size_t n, const char* what) {
    if (size - pos >= n) return true;
    if (n == 1) {
      return fail(
          format("stream too short: %s at word %zu is past the end (%zu words)", what, pos, size));
    }
    return fail(format("stream too short: %s at word %zu needs %zu words, the stream has %zu", what,
                       pos, n, size));
  }
  int32_t next() { return words[pos++]; }
  float nextFloat() { return std::bit_cast<float>(words[pos++]); }

  // Reads a count that may not exceed max, stored only when it fits; a negative count is kept
  // and loads nothing.
  bool count(const std::string& what, int32_t max, int32_t& out) {
    if (!need(1, what.c_str())) return false;
    size_t at = pos;
    int32_t value = next();
    if (value > max) {
      return fail(
          format("%s %d at word %zu is out of range (at most %d)", what.c_str(), value, at, max));
    }
    out = value;
    return true;
  }
  // Reads a count that also sets how far the cursor moves, so it must lie in 0..max.
  bool length(const char* what, int32_t max, int32_t& out) {
    if (!need(1, what)) return false;
    size_t at = pos;
    int32_t value = next();
    if (value < 0 || value > max) {
      return fail(format("%s %d at word %zu is out of range (0 to %d)", what, value, at, max));
    }
    out = value;
    return true;
  }
};

// A track is assembled in the scratch record and copied whole into place, so keys beyond its
// count carry whatever the scratch held from earlier tracks (never evaluated).
bool readTrack(Reader& r, AnimTrack& scratch, AnimTrack& dest) {
  if (!r.need(kTrackHeaderWords, "track")) return false;
  int32_t keys = 0;
  if (!r.length("key count", kMaxTrackKeys, keys)) return false;
  scratch.keyCount = keys;
  scratch.mode = r.next();
  scratch.scale = r.nextFloat();
  scratch.repeat = r.next();
  if (!r.need(2 * static_cast<size_t>(keys), "track keys")) return false;
  for (int i = 0; i < keys; ++i) {
    scratch.times[i] = r.nextFloat();
    scratch.values[i] = r.nextFloat();
  }
  dest = scratch;
  return true;
}

bool readTracks(Reader& r, AnimTrack& scratch, AnimTrack* tracks, int count) {
  for (int k = 0; k < count; ++k) {
    if (!readTrack(r, scratch, tracks[k])) return false;
  }
  return true;
}

bool readObject(Reader& r, AnimTrack& scratch, SceneObject& o) {
  if (!r.need(kObjectHeaderWords, "object header")) return false;
  o.model = r.next();
  o.cullFaces = r.next();
  o.lighting = r.next();
  o.texturing = r.next();
  o.depthTest = r.next();
  o.specular = r.nextFloat();
  o.kind = r.next();
  o.program = r.next();
  o.passMode[0] = r.next();
  o.passTexture[0] = r.next();
  o.passMode[1] = r.next();
  o.passTexture[1] = r.next();
  return readTracks(r, scratch, o.tracks, kObjectTracks);
}

bool readEmitter(Reader& r, AnimTrack& scratch, ParticleEmitter& e) {
  if (!r.need(kEmitterHeaderWords, "emitter header")) return false;
  int32_t w[kEmitterHeaderWords];
  for (int32_t& word : w) word = r.next();
  e.item = w[0];
  e.particleCount = w[1];
  e.depthTest = w[2];
  e.seed = w[3];
  e.timeOffset = std::bit_cast<float>(w[4]);
  // w[5] duplicates w[6] in compiled shows and is not stored.
  e.lifeSkip = std::bit_cast<float>(w[6]);
  e.blendSource = w[7];
  e.blendDest = w[8];
  e.drawMode = w[9];
  return readTracks(r, scratch, e.tracks, kEmitterTracks);
}

bool readAttractor(Reader& r, AnimTrack& scratch, Attractor& a) {
  if (!r.need(kAttractorHeaderWords, "attractor header")) return false;
  a.disabled = r.next();
  a.action = r.next();
  a.spare = r.next();
  a.emitterFilter = r.next();
  return readTracks(r, scratch, a.tracks, kAttractorTracks);
}

// Where the records go: the tables, or (for a check) one scratch record of each kind that every
// record overwrites.
struct Scratch {
  Scene scene;
  SceneObject object;
  SceneCamera camera;
  SceneLight light;
  ParticleEmitter emitter;
  Attractor attractor;
  Clip clip;
};

// viewCounts[s] gets the scene's view count, for the clips' view checks.
bool readScene(Reader& r, AnimTrack& scratch, int s, Scratch* check, int32_t* viewCounts) {
  Scene& scene = check ? check->scene : project.scenes[s];
  const std::string prefix = format("scene %d ", s);
  if (!r.count(prefix + "object count", kMaxObjects, scene.objectCount)) return false;
  if (!r.count(prefix + "view count", kMaxViews, scene.viewCount)) return false;
  viewCounts[s] = scene.viewCount;
  IndexFault fault;
  for (int o = 0; o < scene.objectCount; ++o) {
    const size_t at = r.pos;
    SceneObject& object = check ? check->object : project.objects[s][o];
    if (!readObject(r, scratch, object)) return false;
    if (!checkObjectIndices(object, &fault))
      return r.fail(format("scene %d object %d at word %zu: %s", s, o, at + fault.word, fault.message.c_str()));
  }
  // All cameras of the scene come before all of its lights.
  for (int v = 0; v < scene.viewCount; ++v) {
    if (!readTracks(r, scratch, (check ? check->camera : project.cameras[s][v]).tracks, kCameraTracks)) return false;
  }
  for (int v = 0; v < scene.viewCount; ++v) {
    if (!readTracks(r, scratch, (check ? check->light : project.lights[s][v]).tracks, kLightTracks)) return false;
  }
  if (!r.count(prefix + "emitter count", kMaxEmitters, scene.emitterCount)) return false;
  for (int e = 0; e < scene.emitterCount; ++e) {
    const size_t at = r.pos;
    ParticleEmitter& emitter = check ? check->emitter : project.emitters[s][e];
    if (!readEmitter(r, scratch, emitter)) return false;
    if (!checkEmitterIndices(emitter, scene, &fault))
      return r.fail(format("scene %d emitter %d at word %zu: %s", s, e, at + fault.word, fault.message.c_str()));
  }
  if (!r.count(prefix + "attractor count", kMaxAttractors, scene.attractorCount)) return false;
  for (int a = 0; a < scene.attractorCount; ++a) {
    if (!readAttractor(r, scratch, check ? check->attractor : project.attractors[s][a])) return false;
  }
  return true;
}

// The record keeps end before start; the stream has start first.
bool readClip(Reader& r, Clip& clip) {
  if (!r.need(kClipHeaderWords, "clip header")) return false;
  int32_t params = 0;
  if (!r.length("clip parameter count", kMaxClipParams, params)) return false;
  clip.paramCount = params;
  clip.type = r.next();
  clip.layer = r.next();
  clip.start = r.nextFloat();
  clip.end = r.nextFloat();
  if (!r.need(static_cast<size_t>(params), "clip parameters")) return false;
  for (int i = 0; i < params; ++i) clip.params[i].i = r.next();
  // Parameters the clip does not carry read as 0, whatever a previous load left there.
  for (int i = params; i < kMaxClipParams; ++i) clip.params[i].i = 0;
  return true;
}

}  // namespace

namespace {
// The one pass of a load or a check (check != null: nothing but the scratch is written).
bool readStream(const int32_t* words, size_t wordCount, std::string* error, Scratch* check) {
  Reader r{words, wordCount, error};
  AnimTrack scratch{};
  int32_t sceneCount = 0;
  if (!r.count("scene count", kMaxScenes, check ? sceneCount : project.sceneCount)) return false;
  if (!check) sceneCount = project.sceneCount;
  int32_t viewCounts[kMaxScenes] = {};
  for (int s = 0; s < sceneCount; ++s) {
    if (!readScene(r, scratch, s, check, viewCounts)) return false;
  }
  int32_t clipCount = 0;
  if (!r.count("clip count", kMaxClips, check ? clipCount : timeline.clipCount)) return false;
  if (!check) clipCount = timeline.clipCount;
  IndexFault fault;
  for (int j = 0; j < clipCount; ++j) {
    const size_t at = r.pos;
    Clip& clip = check ? check->clip : timeline.clips[j];
    if (!readClip(r, clip)) return false;
    if (!checkClipIndices(clip, sceneCount, viewCounts, &fault))
      return r.fail(format("clip %d (type %d) at word %zu: %s", j, clip.type, at + fault.word, fault.message.c_str()));
  }
  if (r.pos != r.size)
    return r.fail(format("%zu words after the end of the stream (it ends at word %zu)", r.size - r.pos, r.pos));
  return true;
}
}  // namespace

bool loadProjectStream(const int32_t* words, size_t wordCount, std::string* error) {
  resetLightsAndCameras();
  resetObjects();
  resetEmittersAttractorsAndCounts();
  ++buildCounts.projectLoads;
  return readStream(words, wordCount, error, nullptr);
}

bool checkProjectStream(const int32_t* words, size_t wordCount, std::string* error) {
  auto scratch = std::make_unique<Scratch>();  // about 40 KB: not on a worker's stack
  return readStream(words, wordCount, error, scratch.get());
}

bool reloadProjectStream(const int32_t* words, size_t wordCount, std::string* error) {
  if (!checkProjectStream(words, wordCount, error)) return false;
  return loadProjectStream(words, wordCount, error);
}
