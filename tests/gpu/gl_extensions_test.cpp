/*
 * Tests the extension check and the loading of GL entry points. checkGlExtensions takes its
 * extension list and its message box as arguments, so the first test runs on literal strings
 * without a context and passes recordBox, which stores what would have been shown in g_boxes. The
 * second test needs a current context, because loadGlExtensions fills the pointers in glExt from
 * the driver.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "gpu/gl_extensions.h"
#include "tests/support/gl_test_context.h"

namespace {
struct Box {
  std::string caption, text;
  bool warning;
};
// A global because the box callback has no parameter for caller data; it must be cleared before
// every case.
std::vector<Box> g_boxes;
void recordBox(const char* caption, const char* text, bool warning) { g_boxes.push_back({caption, text, warning}); }
}  // namespace

// GL_ARB_shader_objects is looked for before GL_ARB_shading_language_100, and the search ends at
// the first one absent, so an empty list names just the former. GL_ARB_multitexture is not
// required: the last case passes without it.
TEST(CheckGlExtensions, ReportsFirstMissingExtensionOnly) {
  struct Case {
    const char* list;
    int result;
    const char* box;  // nullptr: no box
  };
  const Case cases[] = {
      {"GL_ARB_multitexture GL_ARB_shader_objects GL_ARB_shading_language_100", 1, nullptr},
      {"GL_ARB_multitexture GL_ARB_shader_objects", 0, "Err: GL_ARB_shading_language_100"},
      {"GL_ARB_shading_language_100", 0, "Err: GL_ARB_shader_objects"},
      {"", 0, "Err: GL_ARB_shader_objects"},
      // Plain substring search: the name inside a longer name satisfies the first test.
      {"GL_XYZ_GL_ARB_shader_objects_extra", 0, "Err: GL_ARB_shading_language_100"},
      {"GL_XYZ_GL_ARB_shader_objects_extra GL_ARB_shading_language_100x", 1, nullptr},
  };
  for (const Case& c : cases) {
    g_boxes.clear();
    EXPECT_EQ(checkGlExtensions(c.list, recordBox), c.result) << c.list;
    if (!c.box) {
      EXPECT_TRUE(g_boxes.empty()) << c.list;
      continue;
    }
    // Stops here on a wrong count, since g_boxes[0] is read next.
    ASSERT_EQ(g_boxes.size(), 1u) << c.list;
    EXPECT_EQ(g_boxes[0].text, c.box);
    EXPECT_EQ(g_boxes[0].caption, "");
    EXPECT_FALSE(g_boxes[0].warning);
  }
}

TEST(LoadGlExtensions, FetchesEntryPointsOnContext) {
  KELVO_REQUIRE_GL(256, 144);  // one context size for every GL test of this binary
  ASSERT_EQ(loadGlExtensions(), 1);
  // The twelve entry points the show calls must all be present.
  const void* called[] = {
      reinterpret_cast<const void*>(glExt.glCreateShader),  reinterpret_cast<const void*>(glExt.glShaderSource),
      reinterpret_cast<const void*>(glExt.glCompileShader), reinterpret_cast<const void*>(glExt.glCreateProgram),
      reinterpret_cast<const void*>(glExt.glAttachShader),  reinterpret_cast<const void*>(glExt.glLinkProgram),
      reinterpret_cast<const void*>(glExt.glUseProgram),    reinterpret_cast<const void*>(glExt.glGetUniformLocation),
      reinterpret_cast<const void*>(glExt.glUniform1f),     reinterpret_cast<const void*>(glExt.glUniform1i),
      reinterpret_cast<const void*>(glExt.glActiveTexture), reinterpret_cast<const void*>(glExt.glBindTextureEXT),
  };
  for (size_t i = 0; i < sizeof called / sizeof called[0]; ++i) EXPECT_NE(called[i], nullptr) << "entry " << i;
}
