/*
 * Streams of 32-bit words are built by hand, loaded into the global project and timeline tables,
 * and the tables are then compared with what the words said. A load resets the tables and then
 * reads scenes followed by clips, so the tests check the reset, the order of the words, the
 * capacity bounds and the index bounds in turn. The tables are shared by all the tests and keep
 * their content between them, so each test loads, or fills with junk, what it is about to inspect.
 * The checking and reloading calls are held to the load's own verdicts and messages.
 */
#include "project/loader.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <limits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "project/build_counts.h"
#include "project/index_check.h"
#include "project/tables.h"
#include "project/timeline.h"

namespace {

// Builds project streams word by word.
struct Stream {
  // The word offsets in the expected messages are indexes into this vector.
  std::vector<int32_t> words;

  // Returns the stream itself so that calls can be chained in the order of the words.
  Stream& i(int32_t v) {
    words.push_back(v);
    return *this;
  }
  // Stores the float's bit pattern, so a value read back can be compared exactly, without a
  // tolerance.
  Stream& f(float v) { return i(std::bit_cast<int32_t>(v)); }
  // A track: key count, mode, scale, repeat, then (time, value) pairs.
  Stream& track(std::vector<std::pair<float, float>> keys, int32_t mode = 0, float scale = 1.0f,
                int32_t repeat = 1) {
    // A track takes 4 + 2 x keys words. The key count is taken from the list and so always matches
    // it; the tests of bad key counts write the four header words themselves.
    i(static_cast<int32_t>(keys.size())).i(mode).f(scale).i(repeat);
    for (auto [t, v] : keys) f(t).f(v);
    return *this;
  }
  // A track without keys is still four words long, with mode 0, scale 1 and repeat 1.
  Stream& emptyTracks(int n) {
    for (int k = 0; k < n; ++k) track({});
    return *this;
  }
  Stream& oneKeyTracks(int n, float value) {
    for (int k = 0; k < n; ++k) track({{0.5f, value}});
    return *this;
  }
  // An object header holding the reset's own values (model 0, culling off, the rest on).
  Stream& plainObjectHeader() {
    // The order is model, cullFaces, lighting, texturing, depthTest, specular, kind, program, then
    // mode and texture for each of the two passes. Specular is a float in the table, but 0 has the
    // same bits either way.
    for (int32_t w : {0, 0, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0}) i(w);
    return *this;
  }
  Stream& emptyScenes(int n) {
    // The four zeros are the object, view, emitter and attractor counts. With nothing to hold, a
    // scene is just these four words, which makes the offset of a later scene easy to work out.
    for (int s = 0; s < n; ++s) i(0).i(0).i(0).i(0);
    return *this;
  }
  bool load(std::string* error = nullptr) const {
    // An exact-size heap copy, so a read past the end is caught by the address sanitizer.
    std::unique_ptr<int32_t[]> copy(new int32_t[words.size() + (words.empty() ? 1 : 0)]);
    // An empty stream still gets one allocated word but is passed with a length of 0, so reading
    // even that first word is a fault of the loader.
    std::copy(words.begin(), words.end(), copy.get());
    return loadProjectStream(copy.get(), words.size(), error);
  }
};

// All four bytes are 0x5A, which is what lets a bytewise memset produce this value in every field.
// Read as a float it is a finite number, so kJunkFloat can be compared with ==, which a NaN would
// not allow.
const int32_t kJunk = 0x5A5A5A5A;
const float kJunkFloat = std::bit_cast<float>(kJunk);

// Fills project only; timeline is left as it is. A field that the reset skips then still shows the
// pattern, where zeroed memory could pass for a default.
void fillTablesWithJunk() { std::memset(static_cast<void*>(&project), 0x5A, sizeof project); }

// A default track whose first key holds firstValue and whose scale is scale.
testing::AssertionResult isDefaultTrack(const AnimTrack& t, float firstValue = 0.0f,
                                        float scale = 1.0f) {
  if (t.keyCount != 1 || t.mode != 0 || t.repeat != 1 || t.scale != scale)
    return testing::AssertionFailure()
           << "header " << t.keyCount << " " << t.mode << " " << t.repeat << " " << t.scale;
  // All kMaxTrackKeys keys are checked, not just the one in use, since the reset also writes the
  // unused ones: time 0.5 and value 0.
  for (int k = 0; k < kMaxTrackKeys; ++k) {
    float value = k == 0 ? firstValue : 0.0f;
    if (t.times[k] != 0.5f || t.values[k] != value)
      return testing::AssertionFailure() << "key " << k << ": " << t.times[k] << " " << t.values[k];
  }
  return testing::AssertionSuccess();
}

// Object defaults; kind, specular and program are not the reset's to write.
testing::AssertionResult objectAtDefaults(const SceneObject& o) {
  if (o.model != 0 || o.depthTest != 1 || o.lighting != 1 || o.texturing != 1 || o.cullFaces != 0 ||
      o.passMode[0] != 1 || o.passMode[1] != 0 || o.passTexture[0] != 0 || o.passTexture[1] != 0)
    return testing::AssertionFailure() << "header";
  for (int k = 0; k < kObjectTracks; ++k) {
    // Tracks 10 to 12 and track 23 start at 1 and the others at 0. Track 23 is also the only one
    // whose scale is not 1 but 15.
    float first = (k >= 10 && k <= 12) || k == 23 ? 1.0f : 0.0f;
    auto r = isDefaultTrack(o.tracks[k], first, k == 23 ? 15.0f : 1.0f);
    if (!r) return r << " track " << k;
  }
  return testing::AssertionSuccess();
}

testing::AssertionResult lightAtDefaults(const SceneLight& l) {
  for (int k = 0; k < kLightTracks; ++k) {
    // Tracks 0 to 6 start at 0 and those from 7 on at 1.
    auto r = isDefaultTrack(l.tracks[k], k >= 7 ? 1.0f : 0.0f);
    if (!r) return r << " light track " << k;
  }
  return testing::AssertionSuccess();
}

testing::AssertionResult cameraAtDefaults(const SceneCamera& c) {
  for (int k = 0; k < kCameraTracks; ++k) {
    auto r = isDefaultTrack(c.tracks[k]);
    if (!r) return r << " camera track " << k;
  }
  return testing::AssertionSuccess();
}

// Emitter defaults; depthTest, seed, lifeSkip, track mode, repeat and later keys are left alone.
testing::AssertionResult emitterAtDefaults(const ParticleEmitter& e, bool junkKept) {
  if (e.item != 0 || e.particleCount != 128 || e.timeOffset != 0.0f || e.drawMode != 0 ||
      e.blendSource != 4 || e.blendDest != 1)
    return testing::AssertionFailure() << "header";
  // Only meaningful after fillTablesWithJunk. A caller that has loaded other streams since passes
  // false, because these fields then hold whatever those streams left.
  if (junkKept && (e.depthTest != kJunk || e.seed != kJunk || e.lifeSkip != kJunkFloat))
    return testing::AssertionFailure() << "untouched header fields written";
  for (int k = 0; k < kEmitterTracks; ++k) {
    const AnimTrack& t = e.tracks[k];
    if (t.keyCount != 1 || t.times[0] != 0.5f || t.values[0] != 1.0f || t.scale != 1.0f)
      return testing::AssertionFailure() << "track " << k;
    // Key 1's time and the last key's value stand for all the keys after the first.
    if (junkKept && (t.mode != kJunk || t.repeat != kJunk || t.times[1] != kJunkFloat ||
                     t.values[kMaxTrackKeys - 1] != kJunkFloat))
      return testing::AssertionFailure() << "track " << k << " untouched fields written";
  }
  return testing::AssertionSuccess();
}

testing::AssertionResult attractorAtDefaults(const Attractor& a) {
  // The default filter is -1 rather than 0, since 0 would be the index of the first emitter.
  if (a.disabled != 0 || a.action != 0 || a.spare != 0 || a.emitterFilter != -1)
    return testing::AssertionFailure() << "header";
  for (int k = 0; k < kAttractorTracks; ++k) {
    auto r = isDefaultTrack(a.tracks[k]);
    if (!r) return r << " attractor track " << k;
  }
  return testing::AssertionSuccess();
}

bool sceneCountsAreDefault(const Scene& s) {
  // After a reset a scene counts one object and one view, although the stream has read none. A
  // scene that the stream does hold takes its counts from there, zeros included.
  return s.objectCount == 1 && s.viewCount == 1 && s.emitterCount == 0 && s.attractorCount == 0;
}

// The smallest stream with content: one scene, one object with 24 empty tracks, nothing else.
Stream smallestStream() {
  // The length is 3 counts, 12 header words, 24 tracks of 4 words and 3 closing counts: 114.
  // Nearly all header words differ from one another, so two fields read in the wrong order would
  // show up.
  Stream st;
  st.i(1).i(1).i(0);
  for (int32_t w : {7, 11, 12, 13, 14})
    st.i(w);    // model, cullFaces, lighting, texturing, depthTest
  st.f(0.25f);  // specular
  for (int32_t w : {6, 5, 2, -3, 3, 9}) st.i(w);  // kind, program, passes
  st.emptyTracks(kObjectTracks);
  st.i(0).i(0).i(0);  // emitters, attractors, clips
  return st;
}

TEST(ProjectLoader, EmptyProjectLeavesEveryTableAtDefaults) {
  // The junk goes in first so that every default seen afterwards must have been written by this
  // load.
  fillTablesWithJunk();
  Stream st;
  st.i(0).i(0);
  std::string error;
  ASSERT_TRUE(st.load(&error)) << error;
  // The project holds no scenes, yet all kMaxScenes records must be reset, so the loops below walk
  // the full capacity and not the count.
  EXPECT_EQ(project.sceneCount, 0);
  EXPECT_EQ(timeline.clipCount, 0);
  for (int s = 0; s < kMaxScenes; ++s) {
    EXPECT_TRUE(sceneCountsAreDefault(project.scenes[s])) << "scene " << s;
    for (int o = 0; o < kMaxObjects; ++o) {
      const SceneObject& obj = project.objects[s][o];
      ASSERT_TRUE(objectAtDefaults(obj)) << "scene " << s << " object " << o;
      // kind, specular and program keep the junk. They have no default, so code may read them only
      // for objects that a stream has filled.
      ASSERT_EQ(obj.kind, kJunk);
      ASSERT_EQ(obj.specular, kJunkFloat);
      ASSERT_EQ(obj.program, kJunk);
    }
    for (int v = 0; v < kMaxViews; ++v) {
      ASSERT_TRUE(lightAtDefaults(project.lights[s][v])) << "scene " << s << " view " << v;
      ASSERT_TRUE(cameraAtDefaults(project.cameras[s][v])) << "scene " << s << " view " << v;
    }
    for (int e = 0; e < kMaxEmitters; ++e)
      ASSERT_TRUE(emitterAtDefaults(project.emitters[s][e], true))
          << "scene " << s << " emitter " << e;
    for (int a = 0; a < kMaxAttractors; ++a)
      ASSERT_TRUE(attractorAtDefaults(project.attractors[s][a]))
          << "scene " << s << " attractor " << a;
  }
}

TEST(ProjectLoader, SmallestStreamLoads) {
  Stream st = smallestStream();
  // Pins the length worked out from the format, so a change to the helpers shows here and not as a
  // puzzling offset in a later message.
  ASSERT_EQ(st.words.size(), 114u);
  std::string error;
  ASSERT_TRUE(st.load(&error)) << error;
  EXPECT_EQ(project.sceneCount, 1);
  EXPECT_EQ(timeline.clipCount, 0);
  const Scene& scene = project.scenes[0];
  EXPECT_EQ(scene.objectCount, 1);
  EXPECT_EQ(scene.viewCount, 0);
  EXPECT_EQ(scene.emitterCount, 0);
  EXPECT_EQ(scene.attractorCount, 0);
  for (int s = 1; s < kMaxScenes; ++s) EXPECT_TRUE(sceneCountsAreDefault(project.scenes[s])) << s;

  const SceneObject& o = project.objects[0][0];
  EXPECT_EQ(o.model, 7);
  EXPECT_EQ(o.cullFaces, 11);
  EXPECT_EQ(o.lighting, 12);
  EXPECT_EQ(o.texturing, 13);
  EXPECT_EQ(o.depthTest, 14);
  EXPECT_EQ(o.specular, 0.25f);
  EXPECT_EQ(o.kind, 6);
  EXPECT_EQ(o.program, 5);
  EXPECT_EQ(o.passMode[0], 2);
  EXPECT_EQ(o.passTexture[0], -3);
  EXPECT_EQ(o.passMode[1], 3);
  EXPECT_EQ(o.passTexture[1], 9);
  for (int k = 0; k < kObjectTracks; ++k) {
    // A key count of 0 is stored as it stands and not raised to the default of 1. Evaluating such
    // a track must give 0 without reading a key.
    EXPECT_EQ(o.tracks[k].keyCount, 0) << k;
    EXPECT_EQ(evaluate(o.tracks[k], 0.5f), 0.0f) << k;
  }
  // The scene has one object, so the record after it must still hold the reset's values.
  EXPECT_TRUE(objectAtDefaults(project.objects[0][1]));
}

// With no views the scene still draws through camera 0 and light 0: origin, 45 degree field of
// view, white diffuse light at the origin.
TEST(ProjectLoader, SceneWithoutViewsKeepsDefaultCameraAndLight) {
  // The defaults read below must come from this load's reset, not from memory that happened to be
  // zero.
  fillTablesWithJunk();
  Stream st;
  // One scene with its four counts at 0, then a clip count of 0.
  st.i(1).i(0).i(0).i(0).i(0).i(0);
  ASSERT_TRUE(st.load());
  EXPECT_EQ(project.scenes[0].objectCount, 0);
  EXPECT_EQ(project.scenes[0].viewCount, 0);
  EXPECT_TRUE(objectAtDefaults(project.objects[0][0]));
  const SceneCamera& camera = project.cameras[0][0];
  const SceneLight& light = project.lights[0][0];
  // The default track has a single key at time 0.5. Times before, at and after it must all give
  // that key's value.
  for (float t : {0.0f, 0.5f, 1.0f}) {
    for (int k = 0; k < kCameraTracks; ++k) EXPECT_EQ(evaluate(camera.tracks[k], t), 0.0f) << k;
    for (int k = 0; k < kLightTracks; ++k)
      EXPECT_EQ(evaluate(light.tracks[k], t), k >= 7 ? 1.0f : 0.0f) << k;
  }
}

// One scene with two objects, two views, an emitter and an attractor, an empty second scene and
// two clips. Every one-key track carries its position in stream order as its value.
Stream fullStream(int32_t emitterWord5 = std::bit_cast<int32_t>(9.0f)) {
  Stream st;
  // The running id makes each one-key track's value unique, so a track that lands in the wrong
  // record or slot is caught by its number.
  float id = 1.0f;
  auto tracks = [&](int n) {
    for (int k = 0; k < n; ++k) st.track({{0.5f, id++}});
  };
  st.i(2).i(2).i(2);
  for (int32_t w : {7, 11, 12, 13, 14}) st.i(w);
  st.f(0.25f);
  for (int32_t w : {6, 5, 2, -3, 3, 9}) st.i(w);
  // Object 0, track 0: three keys, mode 1, scale 2, repeat 3.
  st.track({{0.1f, 11.0f}, {0.2f, 12.0f}, {0.3f, 13.0f}}, 1, 2.0f, 3);
  // Skips id 1, whose place is taken by the three-key track above. The ids thus still equal the
  // position of each track in the stream.
  ++id;
  tracks(kObjectTracks - 1);
  st.plainObjectHeader();
  tracks(kObjectTracks);
  // All the cameras of a scene come before all its lights; they are not paired view by view.
  tracks(2 * kCameraTracks);
  tracks(2 * kLightTracks);
  st.i(1);
  // The ten words are item, particle count, depthTest, seed, timeOffset, one that is not stored,
  // lifeSkip, blendSource, blendDest and drawMode.
  st.i(21).i(22).i(23).i(24).f(0.5f).i(emitterWord5).f(0.75f).i(7).i(8).i(29);
  tracks(kEmitterTracks);
  st.i(1).i(31).i(32).i(33).i(34);
  tracks(kAttractorTracks);
  st.emptyScenes(1);
  st.i(2);
  // A clip starts with its parameter count, then type, layer, start and end, followed by that many
  // parameter words.
  st.i(3).i(6).i(2).f(0.1f).f(0.2f).i(41).f(1.5f).i(-7);
  st.i(0).i(8).i(9).f(1.5555f).f(1.7f);
  return st;
}

TEST(ProjectLoader, FullStreamFillsRecordsInStreamOrder) {
  std::string error;
  ASSERT_TRUE(fullStream().load(&error)) << error;
  EXPECT_EQ(project.sceneCount, 2);
  const Scene& scene = project.scenes[0];
  EXPECT_EQ(scene.objectCount, 2);
  EXPECT_EQ(scene.viewCount, 2);
  EXPECT_EQ(scene.emitterCount, 1);
  EXPECT_EQ(scene.attractorCount, 1);
  const Scene& second = project.scenes[1];
  EXPECT_EQ(second.objectCount, 0);
  EXPECT_EQ(second.viewCount, 0);
  EXPECT_EQ(second.emitterCount, 0);
  EXPECT_EQ(second.attractorCount, 0);

  const AnimTrack& first = project.objects[0][0].tracks[0];
  EXPECT_EQ(first.keyCount, 3);
  EXPECT_EQ(first.mode, 1);
  EXPECT_EQ(first.scale, 2.0f);
  EXPECT_EQ(first.repeat, 3);
  EXPECT_EQ(first.times[2], 0.3f);
  EXPECT_EQ(first.values[2], 13.0f);
  // The next track has one key; keys 1 and 2 still hold the three-key track's.
  const AnimTrack& next = project.objects[0][0].tracks[1];
  // The key count limits what is valid, and whatever lies beyond it is leftover. If the reset's
  // values had remained, key 1 would hold time 0.5 and value 0.
  EXPECT_EQ(next.keyCount, 1);
  EXPECT_EQ(next.values[0], 2.0f);
  EXPECT_EQ(next.times[1], 0.2f);
  EXPECT_EQ(next.values[1], 12.0f);
  EXPECT_EQ(next.times[2], 0.3f);
  EXPECT_EQ(next.values[2], 13.0f);

  // Track ids: objects 1..48, cameras 49..64, lights 65..84, emitter 85..106, attractor 107..110.
  float id = 2.0f;
  auto expectIds = [&](const AnimTrack* tracks, int n, const char* what) {
    for (int k = 0; k < n; ++k) EXPECT_EQ(tracks[k].values[0], id++) << what << " track " << k;
  };
  // Object 0 is entered at track 1, as its track 0 is the three-key one checked above. That is why
  // the ids start at 2.
  expectIds(project.objects[0][0].tracks + 1, kObjectTracks - 1, "object 0");
  expectIds(project.objects[0][1].tracks, kObjectTracks, "object 1");
  expectIds(project.cameras[0][0].tracks, kCameraTracks, "camera 0");
  expectIds(project.cameras[0][1].tracks, kCameraTracks, "camera 1");
  expectIds(project.lights[0][0].tracks, kLightTracks, "light 0");
  expectIds(project.lights[0][1].tracks, kLightTracks, "light 1");
  expectIds(project.emitters[0][0].tracks, kEmitterTracks, "emitter");
  expectIds(project.attractors[0][0].tracks, kAttractorTracks, "attractor");
  // The streams hold 48 + 16 + 20 + 22 + 4 = 110 one-place tracks, so the next id is 111. Any
  // other value means that a track count has changed and the walk no longer covers the stream.
  EXPECT_EQ(id, 111.0f);

  const SceneObject& o1 = project.objects[0][1];
  EXPECT_EQ(o1.passMode[0], 1);
  EXPECT_EQ(o1.depthTest, 1);

  const ParticleEmitter& e = project.emitters[0][0];
  EXPECT_EQ(e.item, 21);
  EXPECT_EQ(e.particleCount, 22);
  EXPECT_EQ(e.depthTest, 23);
  EXPECT_EQ(e.seed, 24);
  EXPECT_EQ(e.timeOffset, 0.5f);
  // This is the seventh word. The sixth, 9.0 in this stream, appears in none of the fields.
  EXPECT_EQ(e.lifeSkip, 0.75f);
  EXPECT_EQ(e.blendSource, 7);
  EXPECT_EQ(e.blendDest, 8);
  EXPECT_EQ(e.drawMode, 29);

  const Attractor& a = project.attractors[0][0];
  EXPECT_EQ(a.disabled, 31);
  EXPECT_EQ(a.action, 32);
  EXPECT_EQ(a.spare, 33);
  EXPECT_EQ(a.emitterFilter, 34);

  EXPECT_EQ(timeline.clipCount, 2);
  const Clip& c0 = timeline.clips[0];
  EXPECT_EQ(c0.paramCount, 3);
  EXPECT_EQ(c0.type, 6);
  EXPECT_EQ(c0.layer, 2);
  EXPECT_EQ(c0.start, 0.1f);
  EXPECT_EQ(c0.end, 0.2f);
  // A parameter is one word that can be viewed as i or f. The loader keeps the bits, so the reader
  // of a clip has to know which view the writer used.
  EXPECT_EQ(c0.params[0].i, 41);
  EXPECT_EQ(c0.params[1].f, 1.5f);
  EXPECT_EQ(c0.params[2].i, -7);
  const Clip& c1 = timeline.clips[1];
  EXPECT_EQ(c1.paramCount, 0);
  EXPECT_EQ(c1.type, 8);
  EXPECT_EQ(c1.layer, 9);
  EXPECT_EQ(c1.start, 1.5555f);
  EXPECT_EQ(c1.end, 1.7f);
}

TEST(ProjectLoader, EmitterSixthWordIsIgnored) {
  ASSERT_TRUE(fullStream(std::bit_cast<int32_t>(9.0f)).load());
  ParticleEmitter before = project.emitters[0][0];
  ASSERT_TRUE(fullStream(-123456).load());
  // Comparing the raw bytes covers the header and every track at once, so the ignored word cannot
  // leak into any field. Both loads start from the same reset, which makes the rest of the record
  // equal.
  EXPECT_EQ(std::memcmp(&before, &project.emitters[0][0], sizeof before), 0);
}

// A stream touching every read: one object (one track with keys), one view, one emitter, one
// attractor and one clip with parameters.
Stream leanStream() {
  Stream st;
  // Three counts, all 1, and the object header put the only track with keys at word 15.
  st.i(1).i(1).i(1).plainObjectHeader();
  st.track({{0.0f, 1.0f}, {1.0f, 2.0f}}).emptyTracks(kObjectTracks - 1);
  st.emptyTracks(kCameraTracks + kLightTracks);
  st.i(1).i(0).i(0).i(0).i(0).i(0).i(0).i(0).i(0).i(0).i(0).emptyTracks(kEmitterTracks);
  st.i(1).i(0).i(0).i(0).i(0).emptyTracks(kAttractorTracks);
  // A type 0 clip reads its first two parameters as floats, scene and view. The words 5 and 6 are
  // the bits of tiny floats that truncate to 0, so both name an existing record and the full
  // stream loads.
  st.i(1).i(2).i(0).i(0).f(0.0f).f(1.0f).i(5).i(6);
  return st;
}

// Prefixes of a valid stream are reported as too short, and reads stay inside the prefix. Each
// load resets all tables, so away from both ends only every third cut is tried (the stride still
// meets every word of the four-word track records).
TEST(ProjectLoader, TruncatedStreamIsReported) {
  const Stream full = leanStream();
  std::string error;
  ASSERT_TRUE(full.load(&error)) << error;
  const size_t size = full.words.size();
  // A length of 0 is included, so even the scene count may be absent.
  for (size_t n = 0; n < size; n += (n < 24 || n + 24 > size) ? 1 : 3) {
    Stream cut;
    cut.words.assign(full.words.begin(), full.words.begin() + n);
    ASSERT_FALSE(cut.load(&error)) << n;
    // rfind with position 0 can only match at the start, so this checks that the message begins
    // with the text.
    ASSERT_EQ(error.rfind("stream too short: ", 0), 0u) << n << ": " << error;
  }
  Stream cut = smallestStream();
  // The word removed is the clip count, the last of 114. It would have been word 113, which is
  // also the new length.
  cut.words.pop_back();
  EXPECT_FALSE(cut.load(&error));
  EXPECT_EQ(error, "stream too short: clip count at word 113 is past the end (113 words)");
  // The header starts at word 3 and needs words 3 to 14, but the stream now ends after word 9. The
  // whole record is checked before any of it is read.
  cut.words.resize(10);
  EXPECT_FALSE(cut.load(&error));
  EXPECT_EQ(error, "stream too short: object header at word 3 needs 12 words, the stream has 10");
}

struct OverflowCase {
  // One stream with a count outside its range and the exact message expected for it.
  const char* name;
  Stream stream;
  std::string message;
};

// Streams whose offending count sits as late as possible (scene 63, the last clip), followed by
// full records, so a loader that trusted the count would write into the next table.
std::vector<OverflowCase> overflowCases() {
  std::vector<OverflowCase> cases;
  // The scene count and 63 empty scenes of 4 words take 1 + 252 words. Scene 63 therefore has its
  // object count at word 253 and its view count at 254. With no objects or views, the emitter
  // count is at 255 and the attractor count at 256.
  auto lastScene = [] {
    Stream st;
    st.i(64).emptyScenes(63);
    return st;
  };
  {
    Stream st;
    st.i(65);
    for (int s = 0; s < 65; ++s) st.i(2).i(2).i(0).i(0);
    st.i(0);
    cases.push_back({"scenes", st, "scene count 65 at word 0 is out of range (at most 64)"});
  }
  {
    Stream st = lastScene();
    st.i(65).i(0);
    for (int o = 0; o < 65; ++o)
      st.i(5).i(0).i(0).i(0).i(0).i(0).i(0).i(0).i(0).i(0).i(0).i(0).oneKeyTracks(24, 9.0f);
    st.i(0).i(0).i(0);
    cases.push_back(
        {"objects", st, "scene 63 object count 65 at word 253 is out of range (at most 64)"});
  }
  {
    Stream st = lastScene();
    // A view needs a camera and a light, so 33 views' worth of tracks follow, which is what a
    // loader without the bound would read.
    st.i(0).i(33).oneKeyTracks(33 * (kCameraTracks + kLightTracks), 9.0f).i(0).i(0).i(0);
    cases.push_back(
        {"views", st, "scene 63 view count 33 at word 254 is out of range (at most 32)"});
  }
  {
    Stream st = lastScene();
    st.i(0).i(0).i(11);
    for (int e = 0; e < 11; ++e)
      st.i(5).i(5).i(5).i(5).i(5).i(5).i(5).i(5).i(5).i(5).oneKeyTracks(22, 9.0f);
    st.i(0).i(0);
    cases.push_back(
        {"emitters", st, "scene 63 emitter count 11 at word 255 is out of range (at most 10)"});
  }
  {
    Stream st = lastScene();
    st.i(0).i(0).i(0).i(11);
    for (int a = 0; a < 11; ++a) st.i(5).i(5).i(5).i(5).oneKeyTracks(4, 9.0f);
    st.i(0);
    cases.push_back(
        {"attractors", st, "scene 63 attractor count 11 at word 256 is out of range (at most 10)"});
  }
  {
    Stream st;
    // With no scenes the clip count is word 1, and the first clip's parameter count is word 2 in
    // the cases that follow.
    st.i(0).i(1025);
    for (int c = 0; c < 1025; ++c) st.i(0).i(1).i(1).f(0.0f).f(1.0f);
    cases.push_back({"clips", st, "clip count 1025 at word 1 is out of range (at most 1024)"});
  }
  {
    Stream st;
    st.i(0).i(1).i(513).i(1).i(1).f(0.0f).f(1.0f);
    for (int p = 0; p < 513; ++p) st.i(5);
    cases.push_back(
        {"parameters", st, "clip parameter count 513 at word 2 is out of range (0 to 512)"});
  }
  {
    Stream st;
    st.i(0).i(1).i(-1).i(1).i(1).f(0.0f).f(1.0f);
    cases.push_back({"negative parameters", st,
                     "clip parameter count -1 at word 2 is out of range (0 to 512)"});
  }
  {
    Stream st;
    // The key count is written by hand at word 15, after 3 counts and 12 header words. All 65 keys
    // are there, so the stream is long enough and only the capacity is at fault.
    st.i(1).i(1).i(0).plainObjectHeader().i(65).i(0).f(1.0f).i(1);
    for (int k = 0; k < 65; ++k) st.f(0.5f).f(9.0f);
    cases.push_back({"keys", st, "key count 65 at word 15 is out of range (0 to 64)"});
  }
  {
    Stream st;
    // A negative count passes a test against the upper bound alone, so it needs a case of its own.
    st.i(1).i(1).i(0).plainObjectHeader().i(-2).i(0).f(1.0f).i(1).emptyTracks(23).i(0).i(0).i(0);
    cases.push_back({"negative keys", st, "key count -2 at word 15 is out of range (0 to 64)"});
  }
  return cases;
}

TEST(ProjectLoader, CapacityOverflowIsReportedAndWritesNothingBeyond) {
  // A value no stream here writes, placed in the second clip. The reset leaves clip records alone
  // and no case gets as far as reading a second clip, so it must survive every load.
  const int32_t kSentinel = -77;
  for (const OverflowCase& c : overflowCases()) {
    timeline.clips[1].paramCount = kSentinel;
    std::string error;
    EXPECT_FALSE(c.stream.load(&error)) << c.name;
    EXPECT_EQ(error, c.message) << c.name;
    // The records that follow each table in memory.
    EXPECT_TRUE(objectAtDefaults(project.objects[0][0])) << c.name;
    // These are scene 0's records, while the oversized counts sit in scene 63 or ahead of any
    // record. In the two key cases object 0's header is in the stream, but it holds the reset's
    // own values and so still passes as default.
    EXPECT_TRUE(lightAtDefaults(project.lights[0][0])) << c.name;
    EXPECT_TRUE(cameraAtDefaults(project.cameras[0][0])) << c.name;
    // No junk was put in before these loads, so the fields that the reset leaves alone cannot be
    // judged.
    EXPECT_TRUE(emitterAtDefaults(project.emitters[0][0], false)) << c.name;
    EXPECT_TRUE(attractorAtDefaults(project.attractors[0][0])) << c.name;
    EXPECT_EQ(timeline.clips[1].paramCount, kSentinel) << c.name;
    // A refused count must not stay in the table either, since code that walks the scenes trusts
    // this number.
    EXPECT_LE(project.sceneCount, kMaxScenes) << c.name;
    EXPECT_LE(timeline.clipCount, kMaxClips) << c.name;
  }
}

TEST(ProjectLoader, CapacitiesThemselvesLoad) {
  Stream st;
  // Only the last scene is full, which puts its records at the very end of each table, where an
  // index one too high would leave it.
  st.i(64).emptyScenes(63);
  st.i(64).i(32);
  for (int o = 0; o < 64; ++o) st.plainObjectHeader().emptyTracks(kObjectTracks);
  st.emptyTracks(32 * (kCameraTracks + kLightTracks));
  st.i(10);
  for (int e = 0; e < 10; ++e) st.i(0).i(0).i(0).i(0).i(0).i(0).i(0).i(0).i(0).i(0).emptyTracks(22);
  st.i(10);
  for (int a = 0; a < 10; ++a) st.i(0).i(0).i(0).i(0).emptyTracks(4);
  st.i(1024);
  for (int c = 0; c < 1023; ++c) st.i(0).i(1).i(1).f(0.0f).f(1.0f);
  // The last clip takes all 512 parameters, each holding its own index, so the last one must read
  // 511.
  st.i(512).i(1).i(1).f(0.0f).f(1.0f);
  for (int p = 0; p < 512; ++p) st.i(p);
  std::string error;
  ASSERT_TRUE(st.load(&error)) << error;
  EXPECT_EQ(project.sceneCount, 64);
  EXPECT_EQ(project.scenes[63].objectCount, 64);
  EXPECT_EQ(project.scenes[63].viewCount, 32);
  EXPECT_EQ(timeline.clipCount, 1024);
  EXPECT_EQ(timeline.clips[1023].params[511].i, 511);

  // 64 keys fill the track to its last place, values[63], and must load where 65 are refused.
  std::vector<std::pair<float, float>> keys(64, {0.5f, 1.0f});
  Stream keyed;
  keyed.i(1).i(1).i(0).plainObjectHeader().track(keys).emptyTracks(23).i(0).i(0).i(0);
  ASSERT_TRUE(keyed.load(&error)) << error;
  EXPECT_EQ(project.objects[0][0].tracks[0].keyCount, 64);
  EXPECT_EQ(project.objects[0][0].tracks[0].values[63], 1.0f);
}

// A reload checks the whole stream before it resets anything: the verdict and the message are the
// load's, and a stream that fails leaves the previous project in the tables.
TEST(ProjectReload, ABadStreamLeavesThePreviousProject) {
  // Gathers the capacity cases and truncated streams, so both ways for a stream to fail go through
  // the reload.
  std::vector<Stream> bad;
  for (const OverflowCase& c : overflowCases()) bad.push_back(c.stream);
  const Stream full = leanStream();
  for (size_t n = 0; n < full.words.size(); n += 7) {
    Stream cut;
    cut.words.assign(full.words.begin(), full.words.begin() + n);
    bad.push_back(cut);
  }
  std::string error;
  for (const Stream& st : bad) {
    std::string checkError, loadError;
    EXPECT_FALSE(checkProjectStream(st.words.data(), st.words.size(), &checkError));
    // Loads the good project afresh in each round, because the failed load at the end of the round
    // before has overwritten the tables. The load count is taken after this, so only the reload
    // could change it.
    ASSERT_TRUE(full.load(&error)) << error;
    const int32_t loads = buildCounts.projectLoads;
    const float before = project.objects[0][0].tracks[0].values[1];
    const int32_t clips = timeline.clipCount;
    EXPECT_FALSE(reloadProjectStream(st.words.data(), st.words.size(), &error));
    EXPECT_EQ(error, checkError);
    EXPECT_EQ(buildCounts.projectLoads, loads) << "nothing was loaded";
    EXPECT_EQ(project.objects[0][0].tracks[0].values[1], before);
    EXPECT_EQ(project.sceneCount, 1);
    EXPECT_EQ(timeline.clipCount, clips);
    // This comes last in the round since a plain load resets the tables before it finds the fault.
    EXPECT_FALSE(st.load(&loadError));
    EXPECT_EQ(loadError, checkError) << "the check reports what the load would";
  }

  // A good stream goes in whole, into tables reset first.
  Stream other;
  other.i(1).i(1).i(0).plainObjectHeader().track({{0.0f, 5.0f}, {1.0f, 6.0f}}).emptyTracks(kObjectTracks - 1);
  // emptyTracks(0) adds no words. The zeros are the emitter, attractor and clip counts.
  other.emptyTracks(0).i(0).i(0).i(0);
  ASSERT_TRUE(checkProjectStream(other.words.data(), other.words.size(), &error)) << error;
  ASSERT_TRUE(full.load(&error));
  const int32_t loads = buildCounts.projectLoads;
  ASSERT_TRUE(reloadProjectStream(other.words.data(), other.words.size(), &error)) << error;
  // The load count goes up by one, so checking the stream first does not count as a load.
  EXPECT_EQ(buildCounts.projectLoads, loads + 1);
  // The lean stream had 2 here, one view and one clip. The new key value together with both zero
  // counts shows that nothing of it was left behind.
  EXPECT_EQ(project.objects[0][0].tracks[0].values[1], 6.0f);
  EXPECT_EQ(project.scenes[0].viewCount, 0);
  EXPECT_EQ(timeline.clipCount, 0);
}

}  // namespace

namespace {

// One scene of two views (cameras and lights of empty tracks) and nothing else: the clip count
// is word 149, the first clip's parameter k word 155 + k.
Stream twoViewScene() {
  // Three counts, then 2 x 18 tracks of 4 words, end at word 146. The emitter and attractor counts
  // are words 147 and 148, which puts the clip count at 149. The clip's own five header words then
  // take 150 to 154.
  Stream st;
  st.i(1).i(0).i(2).emptyTracks(2 * (kCameraTracks + kLightTracks)).i(0).i(0);
  return st;
}
Stream withClip(int32_t type, std::vector<std::pair<int, float>> params) {
  Stream st = twoViewScene();
  // Every parameter starts at 0, a valid value for each index checked here, so only the pairs
  // passed in can cause a fault. A pair's position must be below 18, as it is used to index
  // without a check.
  std::vector<float> p(18, 0.0f);
  for (auto [k, v] : params) p[static_cast<size_t>(k)] = v;
  st.i(1).i(static_cast<int32_t>(p.size())).i(type).i(1).f(0.0f).f(1.0f);
  for (float v : p) st.f(v);
  return st;
}
// One scene holding one object (header at word 3) with the given header words.
Stream withObject(int32_t model, int32_t kind, int32_t program, int32_t texture0, int32_t texture1) {
  Stream st;
  st.i(1).i(1).i(0);
  // With the header at word 3, the model is word 3, the program word 10, and the two pass textures
  // words 12 and 14. The faults for these fields name those words.
  for (int32_t w : {model, 0, 1, 1, 1, 0, kind, program, 1, texture0, 0, texture1}) st.i(w);
  st.emptyTracks(kObjectTracks).i(0).i(0).i(0);
  return st;
}
// One scene of `objects` objects and one emitter: its header at word 4 + 108 per object.
Stream withEmitter(int32_t item, int32_t count, int32_t source, int32_t dest, int32_t drawMode,
                   int32_t objects = 0) {
  Stream st;
  // An object takes 12 + 24 x 4 = 108 words. With two of them the emitter count is word 219 and
  // the emitter header starts at word 220. The arguments are not in stream order: five zero words
  // lie between the count and the blend factors.
  st.i(1).i(objects).i(0);
  for (int o = 0; o < objects; ++o) st.plainObjectHeader().emptyTracks(kObjectTracks);
  st.i(1);
  for (int32_t w : {item, count, 0, 0, 0, 0, 0, source, dest, drawMode}) st.i(w);
  st.emptyTracks(kEmitterTracks).i(0).i(0);
  return st;
}

}  // namespace

// Every index a record carries is checked against its table as the record is read; the fault
// names the record, the word and the value. Values one step inside each bound load.
TEST(ProjectLoader, IndicesOutsideTheirTablesAreRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    Stream stream;
    const char* message;  // empty: the stream loads
  };
  // Some bounds depend on the stream: scene 64 is refused against 0..0, as only one scene is
  // present, and the view limit is the two views loaded. Float parameters are cut toward zero
  // first, so view 1.99 is view 1. Parameter k is word 155 + k, so texture 12 is named at word
  // 167. Draw mode 1 turns an emitter's item from a texture into an object of its scene, and kind
  // 3 exempts the model word.
  const Case cases[] = {
      {"scene 0 view 1", withClip(0, {{1, 1.0f}}), ""},
      {"scene 0.99 truncates to 0", withClip(0, {{0, 0.99f}, {1, 1.99f}}), ""},
      {"scene -1", withClip(0, {{0, -1.0f}}), "clip 0 (type 0) at word 155: scene -1 is outside 0..0"},
      {"scene 64", withClip(0, {{0, 64.0f}}), "clip 0 (type 0) at word 155: scene 64 is outside 0..0"},
      {"scene 1e9", withClip(0, {{0, 1e9f}}), "clip 0 (type 0) at word 155: scene 1e+09 is outside 0..0"},
      {"scene NaN", withClip(0, {{0, nan}}), "clip 0 (type 0) at word 155: scene nan is not a finite number"},
      {"view -1", withClip(0, {{1, -1.0f}}), "clip 0 (type 0) at word 156: view -1 is outside 0..1"},
      {"view 2", withClip(0, {{1, 2.0f}}), "clip 0 (type 0) at word 156: view 2 is outside 0..1"},
      {"view 32", withClip(0, {{1, 32.0f}}), "clip 0 (type 0) at word 156: view 32 is outside 0..1"},
      {"view -inf", withClip(0, {{1, -inf}}), "clip 0 (type 0) at word 156: view -inf is not a finite number"},
      {"quad echo blend source 10", withClip(2, {{10, 10.0f}}),
       "clip 0 (type 2) at word 165: blend source 10 is outside 0..9"},
      {"quad echo texture 66", withClip(2, {{12, 66.0f}}), ""},
      {"quad echo of 256 copies", withClip(2, {{2, 256.0f}}), ""},
      {"quad echo of 2^31 copies", withClip(2, {{2, 2147483648.0f}}),
       "clip 0 (type 2) at word 157: copy count 2.14748365e+09 is outside 0..256"},
      {"warped planes of -1 copies", withClip(4, {{2, -1.0f}}),
       "clip 0 (type 4) at word 157: copy count -1 is outside 0..256"},
      {"quad echo texture 67", withClip(2, {{12, 67.0f}}), "clip 0 (type 2) at word 167: texture 67 is outside 0..66"},
      {"warped planes blend destination -1", withClip(4, {{11, -1.0f}}),
       "clip 0 (type 4) at word 166: blend destination -1 is outside 0..9"},
      {"warped planes texture -1", withClip(4, {{14, -1.0f}}),
       "clip 0 (type 4) at word 169: texture -1 is outside 0..66"},
      {"model 63", withObject(63, 0, 16, -14, 63), ""},
      {"model 64", withObject(64, 0, 0, 0, 0), "scene 0 object 0 at word 3: model 64 is outside 0..63"},
      {"a tube's model word is its seed", withObject(-12345, 3, 0, 0, 0), ""},
      {"program 17", withObject(0, 0, 17, 0, 0), "scene 0 object 0 at word 10: program 17 is outside 0..16"},
      {"program -1", withObject(0, 0, -1, 0, 0), "scene 0 object 0 at word 10: program -1 is outside 0..16"},
      {"pass texture -15", withObject(0, 0, 0, -15, 0),
       "scene 0 object 0 at word 12: first pass texture -15 is outside -14..63"},
      {"pass texture INT32_MIN", withObject(0, 0, 0, 0, INT32_MIN),
       "scene 0 object 0 at word 14: second pass texture -2147483648 is outside -14..63"},
      {"100000 particles", withEmitter(0, 100000, 9, 0, 0), ""},
      {"100001 particles", withEmitter(0, 100001, 4, 1, 0),
       "scene 0 emitter 0 at word 5: particle count 100001 is outside 0..100000"},
      {"2^31 - 1 particles", withEmitter(0, INT32_MAX, 4, 1, 0),
       "scene 0 emitter 0 at word 5: particle count 2147483647 is outside 0..100000"},
      {"-1 particles", withEmitter(0, -1, 4, 1, 0),
       "scene 0 emitter 0 at word 5: particle count -1 is outside 0..100000"},
      {"sprite texture 64", withEmitter(64, 1, 4, 1, 0),
       "scene 0 emitter 0 at word 4: item (a texture) 64 is outside -14..63"},
      {"blend destination 10", withEmitter(0, 1, 4, 10, 0),
       "scene 0 emitter 0 at word 12: blend destination 10 is outside 0..9"},
      {"object particles of object 1 of 2", withEmitter(1, 1, 4, 1, 1, 2), ""},
      {"object particles of object 2 of 2", withEmitter(2, 1, 4, 1, 1, 2),
       "scene 0 emitter 0 at word 220: item (an object of the scene) 2 is outside 0..1"},
      {"object particles in a scene without objects", withEmitter(0, 1, 4, 1, 1),
       "scene 0 emitter 0 at word 4: item (an object of the scene) 0: there are none"},
  };
  for (const Case& c : cases) {
    std::string error, checkError;
    // A load that is expected to succeed leaves its records in the tables, where the whole-table
    // check at the end of this round reads them. The calls in between must not touch the tables.
    const bool ok = c.stream.load(&error);
    EXPECT_EQ(ok, *c.message == '\0') << c.name << ": " << error;
    // The check without tables comes to the same verdict with the same words.
    EXPECT_EQ(checkProjectStream(c.stream.words.data(), c.stream.words.size(), &checkError), ok) << c.name;
    if (!ok) {
      EXPECT_EQ(checkError, error) << c.name;
    }
    if (!ok) {
      EXPECT_EQ(error, c.message) << c.name;
    } else {
      // What loads passes the whole-table check too; the fuzz target relies on both agreeing.
      EXPECT_TRUE(checkProjectIndices(project, timeline, &error)) << c.name << ": " << error;
    }
  }
}

// Clip parameters that mean integers convert for every float, NaN and the infinities included.
TEST(ClipParameters, ConvertToIntegersForEveryFloat) {
  // A plain cast from float to int32_t is undefined for NaN and for values out of range, so the
  // conversion has to settle those itself.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float value;
    int32_t expected;
  };
  // Fractions are cut toward zero, NaN of either sign gives 0, and values out of range stop at the
  // nearest limit. 2147483648 is one above INT32_MAX and so becomes INT32_MAX, while -2147483648
  // is exactly INT32_MIN. 2147483520 is the largest float below 2^31, so it must come through
  // unchanged.
  const Case cases[] = {{0.0f, 0},           {2.9f, 2},          {-2.9f, -2},        {nan, 0},
                        {-nan, 0},           {inf, INT32_MAX},   {-inf, INT32_MIN},  {1e30f, INT32_MAX},
                        {-1e30f, INT32_MIN}, {2147483648.0f, INT32_MAX},             {-2147483648.0f, INT32_MIN},
                        {2147483520.0f, 2147483520}, {-2147483520.0f, -2147483520}};
  for (const Case& c : cases) EXPECT_EQ(clipParamToInt(c.value), c.expected) << c.value;
}
