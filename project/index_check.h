// Index checks of the loaded project: every number a record carries that the renderers use to
// index a table (a clip's scene and view, an object's model, program and pass textures, an
// emitter's item, particle count and blend factors, a 2D effect's texture and blend factors) is
// checked here against the table it indexes, once, when the stream is loaded. The renderers then
// trust them.
//
// Each check is a plain function of one record and the tables it indexes, so a caller that has
// only the tables (a fuzz target, an editor) can run them too.
#pragma once
#include <cstdint>
#include <string>

#include "project/tables.h"
#include "project/timeline.h"

// Particles an emitter may ask for (the show compiler stops at the same figure).
constexpr int32_t kMaxParticles = 100000;
// Copies a 2D effect may draw (each is a full-screen quad or grid; the compiler stops there too).
constexpr int32_t kMaxEffectCopies = 256;

// What is wrong with a record: the word of the record (in stream order, from the record's first
// word) that holds the value, and the fault ("scene 64 is beyond the scenes (0 to 52)").
struct IndexFault {
  int32_t word = 0;
  std::string message;
};

// A clip's indices: for scene clips the scene (below the scene count) and the view (below the
// scene's view count, or 0 when it has none); for the 2D effects their copy count (a loop
// bound, 0..kMaxEffectCopies), texture (0..66) and blend factors (0..9). Parameters are judged as the renderer converts them; NaN and infinities are
// refused. False with the fault (word 5 + parameter number).
// viewCounts holds each scene's view count (sceneCount entries are read).
bool checkClipIndices(const Clip& clip, int32_t sceneCount, const int32_t* viewCounts, IndexFault* fault);

// An object's model (a model slot, for model objects), program (0..16) and two pass textures
// (asset slot or render target). False with the fault.
bool checkObjectIndices(const SceneObject& object, IndexFault* fault);

// An emitter's item (a texture number, or for object particles an object of its scene), particle
// count (0..kMaxParticles) and blend factors (0..9). False with the fault.
bool checkEmitterIndices(const ParticleEmitter& emitter, const Scene& scene, IndexFault* fault);

// Every loaded record of the tables, in stream order. False with a message naming the record
// ("scene 3 object 5: ..." or "clip 12: ...").
bool checkProjectIndices(const ProjectTables& tables, const Timeline& timeline, std::string* error);
