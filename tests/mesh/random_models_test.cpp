// Random word lists: every build either succeeds with every face naming vertices of its own mesh,
// or reports one fault and leaves the model empty. Run under the sanitizers this shows that no
// list writes out of bounds.
#include <gtest/gtest.h>

#include <random>

#include "mesh_test_util.h"

namespace {
// Every random choice draws from the caller's generator, so the order of the picks fixes the list
// that comes out. Up to seven records with random codes and parameters are packed by modelWords
// together with a small input mesh, and two of the six final cases then cut the words short or
// overwrite one of them.
std::vector<int32_t> randomModel(std::mt19937& rng) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto param = [&]() -> float {
    switch (pick(0, 3)) {
      case 0: return static_cast<float>(pick(-2, 11));
      case 1: return std::uniform_real_distribution<float>(-3, 3)(rng);
      case 2: return static_cast<float>(pick(-20, 300));
      default: return static_cast<float>(pick(0, 40));
    }
  };
  std::vector<meshtest::Record> records(pick(0, 7));
  for (meshtest::Record& r : records) {
    r.code = pick(-1, 41);
    r.params.resize(pick(0, 12));
    for (float& p : r.params) p = param();
    if (!r.params.empty() && pick(0, 9) > 0) r.params[0] = static_cast<float>(pick(0, 9));  // mostly a valid mesh
  }
  meshtest::InputMesh in;
  const int vertices = pick(1, 6);
  for (int i = 0; i < 3 * vertices; ++i) in.positions.push_back(param());
  // The inner pick lowers the third corner's upper bound nine times in ten. With 4 vertices it is
  // then drawn from 0 to 3; otherwise from 0 to 4, where 4 is one past the last vertex.
  for (int f = pick(0, 4); f > 0; --f)
    in.faces.push_back({pick(0, vertices - 1), pick(0, vertices - 1), pick(0, vertices - (pick(0, 9) > 0)),
                        {0, 0, 1, 0, 0, 1}});
  std::vector<int32_t> words = meshtest::modelWords(records, pick(0, 1), &in);
  switch (pick(0, 5)) {
    case 0: words.resize(pick(0, static_cast<int>(words.size()))); break;  // cut short
    case 1: words[pick(0, static_cast<int>(words.size()) - 1)] = pick(-5, 100); break;  // a damaged word
    default: break;
  }
  return words;
}
}  // namespace

TEST(RandomModels, BuildOrReportWithoutLeavingBadIndices) {
  std::mt19937 rng(2024);
  int failures = 0, successes = 0;
  testing::internal::CaptureStderr();
  for (int n = 0; n < 3000; ++n) {
    const std::vector<int32_t> words = randomModel(rng);
    ModelHeader header;
    const bool built = buildModelMeshes(words.data(), static_cast<int32_t>(words.size()), n % 64, header);
    built ? ++successes : ++failures;
    // workMeshes outlives each build, so a failed build has to show zero counts here even when the
    // build before it succeeded.
    for (const MeshBuffer& m : workMeshes) {
      ASSERT_GE(m.vertexCount, 0);
      ASSERT_LE(m.vertexCount, kMeshVertexCapacity);
      ASSERT_LE(m.faceCount, kMeshFaceCapacity);
      if (!built) {
        ASSERT_EQ(m.faceCount + m.vertexCount, 0) << "model " << n;
      }
      for (int32_t f = 0; f < m.faceCount; ++f)
        for (int32_t i : {m.a[f], m.b[f], m.c[f]}) ASSERT_TRUE(i >= 0 && i < m.vertexCount) << "model " << n;
    }
  }
  const std::string err = testing::internal::GetCapturedStderr();
  // Occurrences are counted over the output of all 3000 builds, so the total matches only if
  // failures print the message and successes don't.
  int messages = 0;
  for (size_t at = err.find("mesh: model"); at != std::string::npos; at = err.find("mesh: model", at + 1)) ++messages;
  EXPECT_EQ(messages, failures);
  // Both outcomes must be common, or the checks above would hardly exercise one of them.
  EXPECT_GT(successes, 100);
  EXPECT_GT(failures, 100);
}
