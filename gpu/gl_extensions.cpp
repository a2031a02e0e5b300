// GlExtensions: the extension check and the fetch of the 95 entry points.
#include "gpu/gl_extensions.h"

#include <string>
#include "platform/platform.h"

GlExtensions glExt;

namespace {

struct RequiredExtension {
  const char* name;
  const char* failureText;
};

// Checked in this order; only the first missing one is reported.
constexpr RequiredExtension kRequired[] = {
    {"GL_ARB_shader_objects", "Err: GL_ARB_shader_objects"},
    {"GL_ARB_shading_language_100", "Err: GL_ARB_shading_language_100"},
};

// The context's extension list as one blank-separated string. A compatibility context reports
// it through glGetString; a context that only answers glGetStringi gets its names joined.
std::string contextExtensionList() {
  const GLubyte* list = glGetString(GL_EXTENSIONS);
  if (list) return reinterpret_cast<const char*>(list);
  glGetError();  // a context without the joined string flags GL_EXTENSIONS as an invalid enum
  std::string joined;
  auto getStringi = reinterpret_cast<PFNGLGETSTRINGIPROC>(platform::glProcAddress("glGetStringi"));
  if (!getStringi) return joined;
  GLint count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; ++i) {
    const GLubyte* name = getStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
    if (!name) continue;
    joined += reinterpret_cast<const char*>(name);
    joined += ' ';
  }
  return joined;
}

constexpr int kListedEntryPoints = 0
#define KELVO_GL_ENTRY(name, type) +1
#include "gpu/gl_entry_points.inc"
#undef KELVO_GL_ENTRY
    ;
static_assert(kListedEntryPoints == kGlExtensionCount, "the entry-point list holds 95 names");

// Stores each address as soon as it is returned, in list order; a null address is kept as null.
void fetchEntryPoints() {
#define KELVO_GL_ENTRY(name, type) glExt.name = reinterpret_cast<type>(platform::glProcAddress(#name));
#include "gpu/gl_entry_points.inc"
#undef KELVO_GL_ENTRY
}

}  // namespace

int checkGlExtensions(std::string_view extensionList, MessageBoxFn showBox) {
  for (const RequiredExtension& required : kRequired) {
    if (extensionList.find(required.name) == std::string_view::npos) {
      showBox("", required.failureText, false);
      return 0;
    }
  }
  return 1;
}

int checkGlExtensions(std::string_view extensionList) {
  return checkGlExtensions(extensionList, platform::messageBox);
}

int loadGlExtensions() {
  if (!checkGlExtensions(contextExtensionList())) return 0;
  fetchEntryPoints();
  return 1;
}
