#include "project/index_check.h"

#include <cmath>
#include <cstdio>

#include "base/shared_state.h"
#include "gpu/programs.h"
#include "mesh/model_tables.h"

namespace {

constexpr int32_t kClipHeaderWords = 5;
// Blend factor numbers 0..9 (the scene renderer's blend factor table).
constexpr int32_t kBlendFactorCount = 10;
// Texture numbers of the 2D effects: 0..2 the screen copies, 3 and up the asset slots.
constexpr int32_t kEffectTextureCount = 3 + kMaxAssets;

std::string format(const char* fmt, auto... args) {
  char text[200];
  std::snprintf(text, sizeof text, fmt, args...);
  return text;
}

bool fail(IndexFault* fault, int32_t word, std::string message) {
  if (fault) {
    fault->word = word;
    fault->message = std::move(message);
  }
  return false;
}

// An int field: lo..hi inclusive.
bool inRange(int32_t value, int32_t lo, int32_t hi, int32_t word, const char* what, IndexFault* fault) {
  if (value >= lo && value <= hi) return true;
  if (hi < lo) return fail(fault, word, format("%s %d: there are none", what, value));
  return fail(fault, word, format("%s %d is outside %d..%d", what, value, lo, hi));
}

// A project texture number: asset slot 0..63 or render target -1..-14.
bool textureNumber(int32_t value, int32_t word, const char* what, IndexFault* fault) {
  return inRange(value, -(kRenderTargetCount - 1), kMaxAssets - 1, word, what, fault);
}

// A clip parameter that the renderer turns into an index: finite, and lo..hi once truncated.
bool clipIndex(const Clip& clip, int32_t k, int32_t lo, int32_t hi, const char* what, IndexFault* fault) {
  const float v = clip.params[k].f;
  const int32_t word = kClipHeaderWords + k;
  if (!std::isfinite(v)) return fail(fault, word, format("%s %g is not a finite number", what, v));
  const int32_t i = clipParamToInt(v);
  if (i >= lo && i <= hi) return true;
  if (hi < lo) return fail(fault, word, format("%s %.9g: there are none", what, v));
  return fail(fault, word, format("%s %.9g is outside %d..%d", what, v, lo, hi));
}

}  // namespace

bool checkClipIndices(const Clip& clip, int32_t sceneCount, const int32_t* viewCounts, IndexFault* fault) {
  switch (clip.type) {
    case 0: {  // scene
      // A negative count loads no scene (and must not underflow scenes - 1).
      const int32_t scenes = sceneCount < 0 ? 0 : sceneCount < kMaxScenes ? sceneCount : kMaxScenes;
      if (!clipIndex(clip, 0, 0, scenes - 1, "scene", fault)) return false;
      const int32_t views = viewCounts[clipParamToInt(clip.params[0].f)];
      // A scene without views still draws with view 0 (its default camera and light).
      const int32_t usable = views < 1 ? 1 : views < kMaxViews ? views : kMaxViews;
      return clipIndex(clip, 1, 0, usable - 1, "view", fault);
    }
    case 2:  // quad echo
    case 4: {  // warped planes
      const int32_t texture = clip.type == 2 ? 12 : 14;
      return clipIndex(clip, 2, 0, kMaxEffectCopies, "copy count", fault) &&
             clipIndex(clip, 10, 0, kBlendFactorCount - 1, "blend source", fault) &&
             clipIndex(clip, 11, 0, kBlendFactorCount - 1, "blend destination", fault) &&
             clipIndex(clip, texture, 0, kEffectTextureCount - 1, "texture", fault);
    }
    default:
      return true;
  }
}

bool checkObjectIndices(const SceneObject& o, IndexFault* fault) {
  // Stream words: 0 model, 6 kind, 7 program, 9 and 11 the pass textures.
  if (o.kind == 0 && !inRange(o.model, 0, kMaxModels - 1, 0, "model", fault)) return false;
  return inRange(o.program, 0, kMaterialProgramCount, 7, "program", fault) &&
         textureNumber(o.passTexture[0], 9, "first pass texture", fault) &&
         textureNumber(o.passTexture[1], 11, "second pass texture", fault);
}

bool checkEmitterIndices(const ParticleEmitter& e, const Scene& scene, IndexFault* fault) {
  // Stream words: 0 item, 1 particle count, 7 and 8 the blend factors.
  if (e.drawMode == 1) {
    const int32_t objects = scene.objectCount < kMaxObjects ? scene.objectCount : kMaxObjects;
    if (!inRange(e.item, 0, objects - 1, 0, "item (an object of the scene)", fault)) return false;
  } else if (!textureNumber(e.item, 0, "item (a texture)", fault)) {
    return false;
  }
  return inRange(e.particleCount, 0, kMaxParticles, 1, "particle count", fault) &&
         inRange(e.blendSource, 0, kBlendFactorCount - 1, 7, "blend source", fault) &&
         inRange(e.blendDest, 0, kBlendFactorCount - 1, 8, "blend destination", fault);
}

bool checkProjectIndices(const ProjectTables& tables, const Timeline& timeline, std::string* error) {
  IndexFault f;
  auto report = [&](std::string record) {
    if (error) *error = record + ", word " + std::to_string(f.word) + ": " + f.message;
    return false;
  };
  const int32_t scenes = tables.sceneCount < kMaxScenes ? tables.sceneCount : kMaxScenes;
  for (int32_t s = 0; s < scenes; ++s) {
    const Scene& scene = tables.scenes[s];
    for (int32_t o = 0; o < scene.objectCount && o < kMaxObjects; ++o)
      if (!checkObjectIndices(tables.objects[s][o], &f))
        return report("scene " + std::to_string(s) + " object " + std::to_string(o));
    for (int32_t e = 0; e < scene.emitterCount && e < kMaxEmitters; ++e)
      if (!checkEmitterIndices(tables.emitters[s][e], scene, &f))
        return report("scene " + std::to_string(s) + " emitter " + std::to_string(e));
  }
  int32_t viewCounts[kMaxScenes] = {};
  for (int32_t s = 0; s < scenes; ++s) viewCounts[s] = tables.scenes[s].viewCount;
  for (int32_t j = 0; j < timeline.clipCount && j < kMaxClips; ++j)
    if (!checkClipIndices(timeline.clips[j], tables.sceneCount, viewCounts, &f)) return report("clip " + std::to_string(j));
  return true;
}
