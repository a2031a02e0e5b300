// Project tables: scenes with their objects, cameras, lights, particle emitters and attractors.
//
// Plain fixed-size records in process-wide tables, reset to defaults before loading and read-only
// afterwards. The renderers index them by small integers.
#pragma once
#include <cstdint>
#include "project/anim_track.h"

constexpr int kMaxScenes = 64;
constexpr int kMaxObjects = 64;
constexpr int kMaxViews = 32;
constexpr int kMaxEmitters = 10;
constexpr int kMaxAttractors = 10;

struct Scene {
  int32_t objectCount = 1;
  int32_t viewCount = 1;
  int32_t emitterCount = 0;
  int32_t attractorCount = 0;
};

// Object tracks: 0-2 position, 3-6 colour rgba, 7-9 rotation xyz (degrees), 10-12 scale xyz
// (tube shape), 13-22 material uniform values 0-9, 23 shininess (tube wobble phase).
constexpr int kObjectTracks = 24;
struct SceneObject {
  int32_t model = 0;
  int32_t depthTest = 1;
  int32_t lighting = 1;
  int32_t texturing = 1;
  int32_t cullFaces = 0;
  int32_t kind = 0;          // 0 model; > 0 tube with kind + 1 sides; -1 environment sphere; -2 backdrop quad
  int32_t passMode[2] = {1, 0};
  int32_t passTexture[2] = {0, 0};
  float specular = 0.0f;
  int32_t program = 0;       // material program + 1; 0 fixed function
  AnimTrack tracks[kObjectTracks];
};

// Light tracks: 0-2 position, 3 unused, 4-6 ambient rgb, 7-9 diffuse rgb.
constexpr int kLightTracks = 10;
struct SceneLight {
  AnimTrack tracks[kLightTracks];
};

// Camera tracks: 0-2 translation, 3-5 rotation xyz, 6 field-of-view offset, 7 distance.
constexpr int kCameraTracks = 8;
struct SceneCamera {
  AnimTrack tracks[kCameraTracks];
};

// Emitter tracks: 0-2 position, 3-5 acceleration, 6 size, 7-9 curvature, 10-13 colour rgba,
// 14 turbulence, 15 spin, 16 blend toward model vertices, 17-19 spread, 20 speed, 21 emission model.
constexpr int kEmitterTracks = 22;
struct ParticleEmitter {
  int32_t item = 0;
  int32_t particleCount = 128;
  int32_t depthTest = 0;
  int32_t seed = 0;
  float timeOffset = 0.0f;
  float lifeSkip = 0.0f;
  int32_t drawMode = 0;      // 0 sprites, 1 scene objects
  int32_t blendSource = 4;
  int32_t blendDest = 1;
  AnimTrack tracks[kEmitterTracks];
};

// Attractor tracks: 0-2 centre, 3 radius.
constexpr int kAttractorTracks = 4;
struct Attractor {
  int32_t disabled = 0;
  int32_t action = 0;        // 0 dim, 1 shrink, 2 push to surface
  int32_t spare = 0;
  int32_t emitterFilter = -1;
  AnimTrack tracks[kAttractorTracks];
};

struct ProjectTables {
  int32_t sceneCount = 1;
  Scene scenes[kMaxScenes];
  SceneObject objects[kMaxScenes][kMaxObjects];
  SceneLight lights[kMaxScenes][kMaxViews];
  SceneCamera cameras[kMaxScenes][kMaxViews];
  ParticleEmitter emitters[kMaxScenes][kMaxEmitters];
  Attractor attractors[kMaxScenes][kMaxAttractors];
};
extern ProjectTables project;

// The three resets; each writes exactly the fields that have defaults. The scene count is left.
// Every scene's 32 lights (white diffuse) and 32 cameras to default tracks.
void resetLightsAndCameras();
// All 64 x 64 objects: header defaults and 24 tracks; kind, specular and program are kept.
void resetObjects();
// Per scene: attractors, the four counts (1, 1, 0, 0) and emitters (header defaults; each track's
// key count, first key and scale only; depthTest, seed, lifeSkip, mode and repeat are kept).
void resetEmittersAttractorsAndCounts();
