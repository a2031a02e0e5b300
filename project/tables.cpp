// The project tables and their three resets.
#include "project/tables.h"

#include <cstring>

// Owns the process-wide tables and puts them back to their defaults in place. Each reset builds
// its template tracks once and copies them over the slots it covers; for lights and objects it
// then replaces the few tracks with another neutral value, while emitter tracks are patched field
// by field. The resets write separate tables, so none depends on another having run.
ProjectTables project;

namespace {

// A default track whose first key holds value (and scale).
AnimTrack trackWithFirstValue(float value, float scale = 1.0f) {
  // Only the first value and the scale change; key count, times, mode and repeat stay as
  // defaultTrack() set them.
  AnimTrack track = defaultTrack();
  track.values[0] = value;
  track.scale = scale;
  return track;
}

}  // namespace

// The resets copy whole records (a light's or camera's tracks, an object's track block) from a
// default made once: a few thousand large copies instead of a hundred thousand small ones.
void resetLightsAndCameras() {
  const AnimTrack plain = defaultTrack();
  const AnimTrack white = trackWithFirstValue(1.0f);
  SceneLight light;
  for (int k = 0; k < kLightTracks; ++k) light.tracks[k] = plain;
  for (int k = 7; k <= 9; ++k) light.tracks[k] = white;  // white diffuse
  SceneCamera camera;
  for (int k = 0; k < kCameraTracks; ++k) camera.tracks[k] = plain;
  for (int s = 0; s < kMaxScenes; ++s) {
    for (int v = 0; v < kMaxViews; ++v) {
      project.lights[s][v] = light;
      project.cameras[s][v] = camera;
    }
  }
}

// kind, specular and program keep what they held.
void resetObjects() {
  const AnimTrack plain = defaultTrack();
  const AnimTrack unit = trackWithFirstValue(1.0f);
  const AnimTrack shininess = trackWithFirstValue(1.0f, 15.0f);
  AnimTrack tracks[kObjectTracks];
  for (int k = 0; k < kObjectTracks; ++k) tracks[k] = plain;
  for (int k = 10; k <= 12; ++k) tracks[k] = unit;  // scale 1 on each axis
  tracks[23] = shininess;
  for (int s = 0; s < kMaxScenes; ++s) {
    for (int o = 0; o < kMaxObjects; ++o) {
      SceneObject& object = project.objects[s][o];
      object.model = 0;
      object.depthTest = 1;
      object.lighting = 1;
      object.texturing = 1;
      object.cullFaces = 0;
      object.passMode[0] = 1;
      object.passMode[1] = 0;
      object.passTexture[0] = 0;
      object.passTexture[1] = 0;
      std::memcpy(object.tracks, tracks, sizeof tracks);
    }
  }
}

// Emitters keep depthTest, seed, lifeSkip and each track's mode, repeat and later keys.
void resetEmittersAttractorsAndCounts() {
  const AnimTrack plain = defaultTrack();
  for (int s = 0; s < kMaxScenes; ++s) {
    for (int a = 0; a < kMaxAttractors; ++a) {
      Attractor& attractor = project.attractors[s][a];
      attractor.disabled = 0;
      attractor.action = 0;
      attractor.spare = 0;
      // applyAttractors() takes -1 as a match for whichever emitter is asking.
      attractor.emitterFilter = -1;
      for (int k = 0; k < kAttractorTracks; ++k) attractor.tracks[k] = plain;
    }
    Scene& scene = project.scenes[s];
    scene.objectCount = 1;
    scene.viewCount = 1;
    scene.emitterCount = 0;
    scene.attractorCount = 0;
    for (int e = 0; e < kMaxEmitters; ++e) {
      ParticleEmitter& emitter = project.emitters[s][e];
      emitter.item = 0;
      emitter.particleCount = 128;
      emitter.timeOffset = 0.0f;
      emitter.drawMode = 0;
      // Slots 4 and 1 of BlendFactorTable, GL_SRC_ALPHA and GL_ONE: particles add their colour
      // weighted by alpha.
      emitter.blendSource = 4;
      emitter.blendDest = 1;
      for (int k = 0; k < kEmitterTracks; ++k) {
        // Patched in place, since assigning plain would also overwrite the parts that must
        // survive.
        AnimTrack& track = emitter.tracks[k];
        track.keyCount = 1;
        track.times[0] = 0.5f;
        track.values[0] = 1.0f;
        track.scale = 1.0f;
      }
    }
  }
}
