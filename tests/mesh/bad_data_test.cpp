// Faulty model data: every case stops its model with a message naming model, record and fault,
// leaves the model empty and writes nothing out of bounds.
#include <gtest/gtest.h>

#include "mesh/model_tables.h"
#include "mesh_test_util.h"

using meshtest::bits;
using meshtest::modelWords;
using meshtest::Record;

namespace {
// The message is matched as a substring, so a row may give only the part that identifies its
// fault.
struct BadCase {
  const char* what;
  std::vector<int32_t> words;
  const char* message;  // expected part of the message
};

// The keep argument must not exceed the list's length, as resize would then append zeros instead
// of cutting.
std::vector<int32_t> truncated(std::vector<int32_t> w, size_t keep) {
  w.resize(keep);
  return w;
}

// Builds a model whose input mesh 0 has the given counts and body, with one record that refers to
// that mesh. The counts are written as given and not checked against the body, so a row can
// announce 70000 vertices and supply none.
std::vector<int32_t> withInputMesh(int32_t vertexCount, int32_t faceCount, std::vector<int32_t> body) {
  std::vector<int32_t> w = modelWords({{16, {0, 0}}});
  w.resize(w.size() - 20);  // drop the ten empty blocks
  w.push_back(vertexCount);
  w.push_back(faceCount);
  w.insert(w.end(), body.begin(), body.end());
  // Starts at 1 because block 0 was written above; the model still needs ten blocks in total.
  for (int k = 1; k < 10; ++k) w.insert(w.end(), {0, 0});
  return w;
}

// modelWords stores the number of records plus one in the header, so word 5 holds 81 here while
// the message speaks of 80 records.
std::vector<int32_t> tooManyRecords() {
  std::vector<Record> records(80, Record{20, {0}});
  return modelWords(records);
}

std::vector<int32_t> tooManyParameters() {
  std::vector<int32_t> w = modelWords({});
  // An empty model stores 1 here; 2 announces the single record inserted below, directly after the
  // eight header words.
  w[5] = 2;
  std::vector<int32_t> record = {0, 61};
  record.resize(2 + 61, bits(1));
  w.insert(w.begin() + 8, record.begin(), record.end());
  return w;
}
}  // namespace

TEST(BadData, EachFaultReportsAndLeavesTheModelEmpty) {
  const std::vector<int32_t> plane = modelWords({{0, {0, 1, 1}}, {0, {3, 1, 1}}});
  // The cuts follow the word layout. 8 + 5 + 3 keeps the header, the first plane record (code,
  // count, three parameters) and the second record up to its first parameter. Dropping three words
  // at the end removes all of input mesh 9 and the face count of mesh 8, so mesh 8 is reported.
  // The subdivide row gets through its copying and fails only at record 3, because subdividing
  // makes four faces from each one.
  const BadCase cases[] = {
      {"header cut short", truncated(plane, 5), "model 7, header: word list ends early"},
      {"parameters cut short", truncated(plane, 8 + 5 + 3), "model 7, record 2 (plane): word list ends early"},
      {"input meshes cut short", truncated(plane, plane.size() - 3), "input mesh 8: word list ends early"},
      {"trailing words", [&] { auto w = plane; w.push_back(0); return w; }(), "1 words left over"},
      {"too many records", tooManyRecords(), "80 records, at most 79"},
      {"too many parameters", tooManyParameters(), "record 1 (plane): parameter count 61"},
      {"vertex capacity", modelWords({{0, {0, 1, 1}}, {22, {0, 20000, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0}}}),
       "record 2 (repeatCopies): more than 65536 vertices"},
      {"face capacity", modelWords({{1, {0, 1, 1, 1}}, {22, {0, 3000, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0}}}),
       "more than 32768 faces"},
      {"subdivide capacity", modelWords({{1, {0, 1, 1, 1}}, {22, {0, 700, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0}},
                                         {9, {0}}}),
       "record 3 (subdivide): more than 32768 faces"},
      {"cylinder capacity", modelWords({{2, {0, 1, 1, 1, 40000}}}), "more than 65536 vertices"},
      {"torus table", modelWords({{5, {0, 255, 12, 3, 1}}}), "exceeds its 256 x 256 table"},
      {"mesh number 10", modelWords({{1, {10, 1, 1, 1}}}), "record 1 (box): mesh number 10 outside 0 to 9"},
      {"mesh number -1", modelWords({{7, {-1, 1, 1, 1}}}), "mesh number -1 outside"},
      {"input mesh number", modelWords({{16, {0, 12}}}), "mesh number 12 outside"},
      {"box number", modelWords({{14, {15, 0, 1, 0, 1, 0, 1}}}), "box number 15 outside"},
      {"zero segments", modelWords({{2, {0, 1, 1, 1, 0}}}), "segment count 0 is below 1"},
      {"zero rings", modelWords({{4, {0, 1, 1, 1, 8, 0}}}), "ring count 0 is below 1"},
      {"zero cone segments", modelWords({{3, {0, 1, 1, 0}}}), "segment count 0 is below 1"},
      {"scatter onto source", modelWords({{27, {2, 3, 2, 0, 0}}}), "scatter target mesh 2"},
      {"vertex index", withInputMesh(1, 1, {bits(0), bits(0), bits(0), 0, 0, 1, 0, 0, 0, 0, 0, 0}),
       "input mesh 0: face 0 names vertex 1 of 1"},
      {"input vertex count", withInputMesh(70000, 0, {}), "vertex count 70000 outside 0 to 65536"},
      {"input face count", withInputMesh(0, -2, {}), "face count -2 outside"},
      {"stale voxel cache", modelWords({{37, {0}}, {35, {0, 0, 0, 1000}}, {38, {0, 0, 0}}, {28, {0}}, {38, {0, 0, 0}}}),
       "record 5 (fieldSurface): voxel vertex cache"},
  };
  for (const BadCase& c : cases) {
    ModelHeader header;
    // A good model is built first so that the work meshes hold geometry. Without it, the check for
    // empty meshes below could pass even if a failed build left old data behind.
    ASSERT_TRUE(buildModelMeshes(plane.data(), static_cast<int32_t>(plane.size()), 6, header));
    ASSERT_EQ(workMeshes[3].faceCount, 2);
    // Capturing starts after the good build, so the text holds only what the faulty one reports.
    testing::internal::CaptureStderr();
    const bool built = buildModelMeshes(c.words.data(), static_cast<int32_t>(c.words.size()), 7, header);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(built) << c.what;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
    // Many of the expected parts leave out the model number, so it is checked separately for every
    // row.
    EXPECT_NE(err.find("model 7"), std::string::npos) << c.what << ": " << err;
    for (int k = 0; k < 10; ++k) {
      EXPECT_EQ(workMeshes[k].vertexCount, 0) << c.what;
      EXPECT_EQ(workMeshes[k].faceCount, 0) << c.what;
    }
  }
}

TEST(BadData, ModelNumberOutsideTheTable) {
  const std::vector<int32_t> plane = modelWords({{0, {0, 1, 1}}});
  testing::internal::CaptureStderr();
  // 64 is the first number past the table. The words themselves are valid, so the number is the
  // only fault to report.
  buildModel(plane.data(), static_cast<int32_t>(plane.size()), 64);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("model 64: model number outside 0 to 63"), std::string::npos) << err;
}

// Counts that no buffer bounds must not drive a loop: each of these finishes at once.
TEST(BadData, HugeCountsWithNothingToDoFinishAtOnce) {
  // 2147483520 is the largest float below 2 to the power of 31, so it still fits an int32_t. No
  // record creates geometry in meshes 0 or 3, so copying them that often adds nothing, exceeds no
  // capacity and must succeed.
  const std::vector<int32_t> words = modelWords({{22, {0, 2147483520.0f, 0, 0, 1, 2, 2, 2, 0, 0, 0, 1}},
                                                 {22, {3, 2147483520.0f, 1, 1, 1, 1, 1, 1, 5, 5, 5, 0}}});
  ModelHeader header;
  EXPECT_TRUE(buildModelMeshes(words.data(), static_cast<int32_t>(words.size()), 7, header));
  EXPECT_EQ(workMeshes[0].vertexCount, 0);
  EXPECT_EQ(workMeshes[3].faceCount, 0);
}
