// GlExtensions: the shader and multitexture entry points, fetched by name once a context is current.
//
// Callers use the table's members, which carry the OpenGL names: glExt.glUseProgram(p).
#pragma once
#include <string_view>
#include "base/gl.h"

struct GlExtensions {
#define KELVO_GL_ENTRY(name, type) type name = nullptr;
#include "gpu/gl_entry_points.inc"
#undef KELVO_GL_ENTRY
};
extern GlExtensions glExt;

constexpr int kGlExtensionCount = 95;

// Shows a message box (caption, text, warning icon); platform::messageBox in the show.
using MessageBoxFn = void (*)(const char* caption, const char* text, bool warning);

// Checks the two required extensions in the given extension list and shows the failure box
// for the first one missing ("Err: GL_ARB_shader_objects" / "Err: GL_ARB_shading_language_100",
// empty caption). Returns 1 when both are present. A pure function of the string (plus the box).
// The presence test is a plain substring search, so a longer name holding the text also passes.
int checkGlExtensions(std::string_view extensionList, MessageBoxFn showBox);
int checkGlExtensions(std::string_view extensionList);  // boxes through platform::messageBox

// Reads the extension list of the current context (glGetString, or glGetStringi when the
// context only reports that way), checks it, and fetches the 95 entry points in order.
// Returns 1 on success, 0 after a failed check (nothing fetched). Needs a current GL context.
int loadGlExtensions();
