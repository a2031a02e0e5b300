/*
 * Feeds shader text to scanUniforms and compares the uniforms it stores with expected "name:type"
 * lists. The scanner adds entries to a caller's UniformTable and returns false when a text, name,
 * type or entry count exceeds its bound. Hand-written texts pin down word splitting, the stop at
 * main, tracing, appending and the bounds; the last test then runs the real material sources
 * through the same path. Order matters in these comparisons, because object drawing relies on the
 * order of the material tables. The trace test also switches the global traceOutput, which it must
 * leave off for other tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "base/shared_state.h"  // traceOutput
#include "gpu/programs.h"

namespace {

// "name:type" of every entry, in table order.
std::vector<std::string> entries(const UniformTable& table) {
  std::vector<std::string> out;
  for (int i = 0; i < table.count; ++i) out.push_back(std::string(table.names[i]) + ":" + table.types[i]);
  return out;
}

// Releases the table in the destructor, so a failed ASSERT that returns early still frees it.
// Don't copy one: both copies would release the same table.
struct ScannedTable {
  UniformTable table;
  ~ScannedTable() { releaseUniformTable(table); }
};

}  // namespace

TEST(UniformScan, Cases) {
  struct Case {
    const char* what;
    const char* text;
    std::vector<std::string> expected;
  };
  // Blanks and control characters end a word; commas and semicolons end a name inside the word
  // after the type. In "a, b;" that word is just "a,", so b is lost, while "a,,b;" gives a and b
  // because an empty name adds no entry. In "a,b void" no separator follows b, so it is dropped. A
  // word that is a prefix of "main(" or begins with it ends the scan, which is why "late" is not
  // listed.
  const Case cases[] = {
      {"functions before main",
       "uniform sampler2D t1; uniform float v1,d; \n"
       "float f(float x){ float uniform_like=x; return x*2.0; }\n"
       "vec2 g(vec2 q){ return q; }\n"
       "void main(){ uniform float late; }",
       {"t1:sampler2D", "v1:float", "d:float"}},
      {"blank after a comma keeps only the first name",
       "uniform float a, b; uniform int c; void main(){}", {"a:float", "c:int"}},
      {"two commas in a row", "uniform float a,,b; void main(){}", {"a:float", "b:float"}},
      {"separators in a row and a leading separator", "uniform float ;a;,b,; void main(){}", {"a:float", "b:float"}},
      {"characters after the last separator are dropped", "uniform float a,b void main(){}", {"a:float"}},
      {"text that ends without main", "uniform vec3 x,y; uniform float z;", {"x:vec3", "y:vec3", "z:float"}},
      {"\"main (\" with a blank stops", "void main () { } uniform float x;", {}},
      {"a word beginning main( stops", "uniform float a; main(){uniform float b; }", {"a:float"}},
      {"a prefix of main( stops too", "uniform float a; ma uniform float b; ", {"a:float"}},
      {"uniform glued to a semicolon is not a declaration", "uniform float a;uniform float b; void main(){}",
       {"a:float"}},
      {"tabs and newlines separate words", "\tuniform\nsampler2D\r\nt9;\x01uniform float q; main", {"t9:sampler2D", "q:float"}},
  };
  for (const Case& c : cases) {
    ScannedTable scanned;
    // Reaching the end of the text without finding main also counts as success.
    EXPECT_TRUE(scanUniforms(c.text, scanned.table)) << c.what;
    EXPECT_EQ(entries(scanned.table), c.expected) << c.what;
  }
}

TEST(UniformScan, TracesWordsAndDeclarationsOnlyWhenAsked) {
  const char* text = " uniform float a,b;\nvoid main(){ x; }";
  for (bool trace : {true, false}) {
    ScannedTable scanned;
    traceOutput = trace;
    testing::internal::CaptureStdout();
    scanUniforms(text, scanned.table);
    const std::string out = testing::internal::GetCapturedStdout();
    // The flag is global, so it is reset before the checks; otherwise later scans would print too.
    traceOutput = false;
    // A word gets its own line, but a declaration's type and name list share one. The stopping
    // word "main(){" is still printed, while "x;" after it is never read.
    EXPECT_EQ(out, trace ? "uniform\n TYPE float - a,b;\nvoid\nmain(){\n" : "");
    EXPECT_EQ(entries(scanned.table), (std::vector<std::string>{"a:float", "b:float"}));
  }
}

// A second scan keeps the entries already there and adds its own behind them. The names b and then
// a show that the table keeps scan order and is not sorted.
TEST(UniformScan, AppendsSecondTextAfterFirst) {
  ScannedTable scanned;
  ASSERT_TRUE(scanUniforms("uniform float b; void main(){}", scanned.table));
  ASSERT_TRUE(scanUniforms("uniform int a; void main(){}", scanned.table));
  EXPECT_EQ(entries(scanned.table), (std::vector<std::string>{"b:float", "a:int"}));
}

TEST(UniformScan, OverflowIsRefusedNotOverrun) {
  std::string longName = "uniform float " + std::string(48, 'n') + "; void main(){}";
  std::string longType = "uniform " + std::string(32, 't') + " a; void main(){}";
  std::string manyNames = "uniform float ";
  // There is no semicolon or main here: the 33 commas alone end 33 names, one more than a table
  // takes.
  for (int i = 0; i < 33; ++i) manyNames += "a,";
  std::string manyEntries;
  for (int i = 0; i < 33; ++i) manyEntries += "uniform float u" + std::to_string(i) + "; ";
  std::string longText = std::string(4096, ' ') + "uniform float a; void main(){}";
  struct Case {
    const char* what;
    std::string text;
    int entriesKept;
  };
  const Case cases[] = {
      {"name of 48 characters", longName, 0},
      {"type of 32 characters", longType, 0},
      {"33 names in one declaration", manyNames, 32},
      {"33 entries in one table", manyEntries, 32},
      {"text of 4096 characters", longText, 0},
  };
  for (const Case& c : cases) {
    ScannedTable scanned;
    EXPECT_FALSE(scanUniforms(c.text.c_str(), scanned.table)) << c.what;
    // A refused scan keeps what it stored before the fault: 32 of 33 names stay, but an overlong
    // name or type leaves no entry.
    EXPECT_EQ(scanned.table.count, c.entriesKept) << c.what;
  }
  // The bounds themselves are accepted: 47-character name, 31-character type, 4095 characters.
  ScannedTable atBounds;
  std::string name47(47, 'n'), type31(31, 't');
  std::string text = "uniform " + type31 + " " + name47 + "; ";
  // The declaration takes 8 + 31 + 1 + 47 + 2 = 89 characters, so 4006 blanks bring the text to
  // exactly 4095.
  text += std::string(4095 - text.size(), ' ');
  EXPECT_TRUE(scanUniforms(text.c_str(), atBounds.table));
  EXPECT_EQ(entries(atBounds.table), (std::vector<std::string>{name47 + ":" + type31}));
}

// The uniform tables the material programs are fed by, in the order object drawing relies on.
const std::vector<std::string> kMaterialUniforms[kMaterialProgramCount] = {
    {"t1:sampler2D", "t2:sampler2D", "t3:sampler2D", "v1:float", "dist:float"},
    {"t1:sampler2D", "t2:sampler2D", "t3:sampler2D", "v1:float", "dist:float"},
    {"t1:sampler2D", "t2:sampler2D", "v1:float"},
    {"t1:sampler2D", "t2:sampler2D", "v1:float"},
    {"s:float"},
    {"t1:sampler2D", "u:float", "ang:float", "limit:float"},
    {"t1:sampler2D", "v1:float"},
    {"t1:sampler2D", "col:sampler2D", "time:float"},
    {"col:sampler2D", "depth:sampler2D", "u:float", "ang:float", "limit:float", "freq:float"},
    {"value:float", "t1:sampler2D"},
    {"t1:sampler2D", "t2:sampler2D", "r:float", "m:float"},
    {"t1:sampler2D", "r1:float", "r2:float"},
    {"t1:sampler2D", "v1:float"},
    {"t1:sampler2D", "mode:int", "v1:float", "d:float"},
    {"t1:sampler2D"},
    {"t1:sampler2D", "xx:float", "yy:float", "scale:float"},
};

TEST(UniformScan, MaterialSourcesYieldTheirTables) {
  // Must stop the test on a mismatch, since the loop indexes the pairs by kMaterialProgramCount.
  ASSERT_EQ(MaterialShaders.count, kMaterialProgramCount);
  for (int i = 0; i < kMaterialProgramCount; ++i) {
    const ShaderSourcePair& pair = MaterialShaders.pairs[i];
    ScannedTable scanned;
    EXPECT_TRUE(scanUniforms(pair.fragment, scanned.table)) << "program " << i;
    const int fragmentCount = scanned.table.count;
    // The vertex text is scanned into the same table, so an unchanged count proves that it added
    // no uniform.
    EXPECT_TRUE(scanUniforms(pair.vertex, scanned.table)) << "program " << i;
    EXPECT_EQ(scanned.table.count, fragmentCount) << "vertex text of program " << i << " declares a uniform";
    EXPECT_EQ(entries(scanned.table), kMaterialUniforms[i]) << "program " << i;
  }
}
